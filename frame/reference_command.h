#pragma once
// Tools > "Save as Reference" (what is on view, from where the trace starts),
// "Load Reference..." (a saved reference, a sweep's CSV export or one of our
// WAV recordings) and "Clear Reference". The reference is drawn under the
// trace by the view, so the screen, Export Picture and printing all show it;
// the picture's legend names it.

#include "acquisition/reference_trace.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class CMainFrame;
class CScopeDoc;
class CScopeView;

// The sweep on view as volts from the trace's first sample on.
ReferenceTrace ReferenceFromView(CScopeDoc& doc, const CScopeView& view);

class CReferenceCommand : public QObject {
  public:
    CReferenceCommand(CMainFrame& frame, CScopeDoc& doc, CScopeView& view);
    void OnSave();
    void OnLoad();
    void OnClear();
    // Loads the file as the reference; false (and a box saying why) when it cannot.
    bool Load(const QString& file);
    bool HasReference() const;
    // Also written to this file ("" for none), so "Load Reference..." finds it later.
    QString SavedFile() const;
    // The file dialog's answer ("" to cancel); tests answer it.
    std::function<QString()> m_promptLoad;

  private:
    void Show(std::shared_ptr<const ReferenceTrace> reference);
    CMainFrame& m_frame;
    CScopeDoc& m_doc;
    CScopeView& m_view;
};

CReferenceCommand* InstallReferenceCommand(CMainFrame& frame, CScopeDoc& doc, CScopeView& view);
