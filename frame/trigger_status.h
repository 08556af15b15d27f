#pragma once
// The trigger status beside the signal source in the menu bar: "Triggered"
// when the last sweep's search fired, "Auto" when it gave up and the sweep
// ran untriggered, "Waiting" while a search has run for more than half a
// second, and nothing on hold, in demo or with the trigger off.
//
// Beside it, the sweep's timing: how far a sweep that has run for more than
// a second has come, and "timing doubtful" while the sweep on view took
// longer or shorter than its N samples at the measured period allow.

#include "acquisition/document.h"
#include "acquisition/sample_buffer.h"
#include "acquisition/sweep_timing.h"

#include <QLabel>
#include <QTimer>
#include <chrono>
#include <optional>

class CMainFrame;
class CScopeDoc;

enum class TriggerStatus { kNone, kTriggered, kAuto, kWaiting };

inline constexpr std::chrono::milliseconds kWaitingAfter{500};

struct TriggerStatusInput {
    bool demo = false;
    bool running = false;  // Run, not hold
    bool anySweep = false; // a sweep has been published
    SweepTrigger lastSweep = SweepTrigger::kFreeRunning;
    std::optional<std::chrono::steady_clock::duration> searching; // the search under way
};

TriggerStatus DecideTriggerStatus(const TriggerStatusInput& input);
QString TriggerStatusText(TriggerStatus status);

struct SweepTimingStatusInput {
    bool demo = false;
    bool liveSweepOnView = false; // not a roll or a recording
    std::optional<SweepTimingJudgment> last;
    std::optional<SweepProgress> progress;
};

inline constexpr const char* kTimingDoubtfulText = "timing doubtful";

// The text beside the trigger status: the progress of a sweep that has run
// for more than kSweepProgressAfter ("Sweep 42 %"), "timing doubtful" for a
// doubtful live sweep on view, both, or nothing.
QString SweepTimingStatusText(const SweepTimingStatusInput& input);
// Why the sweep is doubtful, in numbers, and what to do about it.
QString SweepTimingToolTip(const SweepTimingJudgment& judgment);

class CTriggerStatusLabel : public QLabel, public CDocumentView {
  public:
    CTriggerStatusLabel(CMainFrame& frame, CScopeDoc& doc, QWidget* parent = nullptr);
    ~CTriggerStatusLabel() override;

    // Each sweep: shown at once.
    void OnUpdate(CDocumentView* sender, long hint) override;
    void Refresh();
    TriggerStatus Status() const { return m_status; }
    // The sweep's timing beside the status.
    QLabel* TimingLabel() const { return m_pTiming; }

  private:
    void RefreshTiming(bool liveSweepOnView);

    CMainFrame& m_frame;
    CScopeDoc& m_doc;
    QLabel* m_pTiming = nullptr; // a sibling in the menu bar's corner
    QTimer m_poll;               // a search that runs on shows no sweep: looked at regularly
    TriggerStatus m_status = TriggerStatus::kNone;
};

// Puts the status and the timing beside it in the menu bar's corner, left of
// the signal source.
CTriggerStatusLabel* InstallTriggerStatus(CMainFrame& frame, CScopeDoc& doc);
