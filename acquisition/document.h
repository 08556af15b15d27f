#pragma once
// A document that knows its views and asks them to repaint. Kept free of any
// window system: a view registers itself through the small interface below.

#include <vector>

class CDocumentView {
public:
    virtual ~CDocumentView() = default;
    // Schedules a repaint of the whole view (the framework's default OnUpdate).
    virtual void OnUpdate(CDocumentView* sender, long hint) = 0;
};

class CDocument {
public:
    CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;
    virtual ~CDocument() = default;

    virtual bool OnNewDocument() { return true; }

    void AddView(CDocumentView* view);
    void RemoveView(CDocumentView* view);
    const std::vector<CDocumentView*>& Views() const { return m_views; }

    // Every view but the sender repaints.
    void UpdateAllViews(CDocumentView* sender, long hint = 0);

private:
    std::vector<CDocumentView*> m_views;
};
