#pragma once
// The one view of the document: a scrolling area as wide as the drawn sweep
// (at most 32767 pixels) and 500 high. Every paint composes the picture
// off-screen (lines, labels, marker, box, trace) and copies it once.

#include "acquisition/document.h"
#include "display/geometry.h"

#include <QAbstractScrollArea>
#include <functional>

class CDC;
class CScopeDoc;
struct AnnotationSettings;

class CScopeView : public QAbstractScrollArea, public CDocumentView {
  public:
    // Registers itself with the document, which asks it to repaint.
    explicit CScopeView(CScopeDoc* pDoc, QWidget* parent = nullptr);
    ~CScopeView() override;

    CScopeDoc* GetDocument() const { return m_pDoc; }

    void OnInitialUpdate();
    // Paints everything onto the given surface: the window's, or a printer's.
    void OnDraw(CDC* pDC);
    // The document's repaint request: the whole view, at the next paint.
    void OnUpdate(CDocumentView* sender, long hint) override;
    // The paint covers its whole clip box itself.
    bool OnEraseBkgnd(CDC*) { return false; }

    // Scroll extent; a page is a tenth of it, a line a tenth of a page.
    void SetScrollSizes(CSize total);
    CSize GetTotalSize() const { return m_sizeTotal; }
    CPoint GetDeviceScrollPosition() const;

    // Where the mouse position text goes (the control bar's position field).
    void SetPositionTextSink(std::function<void(const QString&)> sink);
    // Page commands from the keyboard: one page, clamped at the ends.
    void OnPageLeft();
    void OnPageRight();
    void OnPageUp();
    void OnPageDown();

    // Which line the pointer rests on; a left drag moves it.
    int m_bDragTrigger = 0;
    int m_bDragCursor1 = 0;
    int m_bDragCursor2 = 0;
    int m_bDragCursor3 = 0;
    // The measurement box in logical coordinates; empty while both are equal.
    CPoint m_ptBoxStart{};
    CPoint m_ptBoxEnd{};

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    AnnotationSettings LoadAnnotationSettings() const;
    void DrawSweep(CDC& dc, int clientHeight);
    void UpdateScrollBars();

    CScopeDoc* m_pDoc;
    CSize m_sizeTotal{0, 0};
    std::function<void(const QString&)> m_positionSink;
};
