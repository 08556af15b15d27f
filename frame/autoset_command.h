#pragma once
// Acquire > "Autoset" (key A, SCPI :AUToscale): the sweep on view measured
// by analysis/autoset, its choice put on the control bar's sliders through
// their own handlers (so read-outs, the configuration flag and the views
// follow as if the user moved them) and the software trigger set rising at
// the middle of the swing. What was done, or why only the vertical scale
// changed, is said in the menu bar's status corner.

#include "analysis/autoset.h"

#include <QObject>
#include <QTimer>

class CMainFrame;
class CScopeDoc;
class CScopeView;
class QLabel;

// Measures what is on view and applies the result to the frame's sliders and
// trigger; returns what was found.
analysis::AutosetResult ApplyAutoset(CMainFrame& frame, CScopeDoc& doc, const CScopeView& view);

class CAutosetCommand : public QObject {
  public:
    CAutosetCommand(CMainFrame& frame, CScopeDoc& doc, CScopeView& view);
    void OnAutoset();
    // The status text of the last autoset (cleared after a while).
    QLabel* StatusLabel() const { return m_pStatus; }

  private:
    CMainFrame& m_frame;
    CScopeDoc& m_doc;
    CScopeView& m_view;
    QLabel* m_pStatus;
    QTimer m_clear;
};

CAutosetCommand* InstallAutosetCommand(CMainFrame& frame, CScopeDoc& doc, CScopeView& view);
