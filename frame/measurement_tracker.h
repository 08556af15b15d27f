#pragma once
// Measures each new sweep once, as it is published, and keeps the
// statistics of every measurement since the last reset (the dock's columns,
// SCPI's :MEASure:STATistics, the measurement log's intervals). A change of
// any setting the sweeps are taken or shown with starts the statistics
// again, noticed at the next repaint request (each slider, each command and
// each sweep asks for one).
//
// What counts: each live sweep once; on the roll and on a recording, each
// full window on view (a sweep's length of samples) none of whose samples
// was counted before. The roll so counts one window each time its samples
// have moved on by a whole window; a recording counts each part the user
// pages to once, and moving back over counted parts adds nothing. The demo
// signal never counts.

#include "acquisition/document.h"
#include "analysis/counted_spans.h"
#include "analysis/measurement_statistics.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMainFrame;
class CScopeDoc;

// The settings the statistics follow, as the document and frame hold them.
analysis::StatisticsSettings CurrentStatisticsSettings(CScopeDoc& doc, const CMainFrame& frame);

class CMeasurementTracker : public QObject, public CDocumentView {
    // Q_OBJECT: found on the frame by type.
    Q_OBJECT
  public:
    // A child of the frame, registered with the document for its requests.
    CMeasurementTracker(CMainFrame& frame, CScopeDoc& doc);
    ~CMeasurementTracker() override;

    // The one on this frame, or null.
    static CMeasurementTracker* Of(const CMainFrame& frame);

    void OnUpdate(CDocumentView* sender, long hint) override;
    // Looks now: settings changed, a new sweep published.
    void Poll();

    const analysis::MeasurementStatistics& Statistics() const { return m_statistics; }
    // "Reset statistics", and a new roll; tells the listeners.
    void ResetStatistics();

    // Called after each new sweep was measured and counted, and after a
    // reset (with no measurements): the dock shows the columns again, the
    // log adds the sweep to its interval.
    using Listener = std::function<void(const analysis::SweepMeasurements* sweep)>;
    // Returns a handle for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int handle);

  private:
    void Tell(const analysis::SweepMeasurements* sweep);
    // Measures what is on view when it is new: a live sweep not counted yet,
    // or a window of the roll or a recording none of whose samples was.
    std::optional<analysis::SweepMeasurements> MeasureNew();

    CMainFrame& m_frame;
    CScopeDoc& m_doc;
    QTimer m_poll;
    analysis::MeasurementStatistics m_statistics;
    uint64_t m_nLastGeneration = 0;
    analysis::CountedSpans m_counted; // of the roll or recording on view
    std::string m_onView;             // what it is (OnViewName); empty: live sweeps
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nNextHandle = 1;
};
