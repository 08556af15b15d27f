#pragma once
// The trigger status beside the signal source in the menu bar: "Triggered"
// when the last sweep's search fired, "Auto" when it gave up and the sweep
// ran untriggered, "Waiting" while a search has run for more than half a
// second, and nothing on hold, in demo or with the trigger off.

#include "acquisition/document.h"
#include "acquisition/sample_buffer.h"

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

class CTriggerStatusLabel : public QLabel, public CDocumentView {
  public:
    CTriggerStatusLabel(CMainFrame& frame, CScopeDoc& doc, QWidget* parent = nullptr);
    ~CTriggerStatusLabel() override;

    // Each sweep: shown at once.
    void OnUpdate(CDocumentView* sender, long hint) override;
    void Refresh();
    TriggerStatus Status() const { return m_status; }

  private:
    CMainFrame& m_frame;
    CScopeDoc& m_doc;
    QTimer m_poll; // a search that runs on shows no sweep: looked at regularly
    TriggerStatus m_status = TriggerStatus::kNone;
};

// Puts the status in the menu bar's corner, left of the signal source.
CTriggerStatusLabel* InstallTriggerStatus(CMainFrame& frame, CScopeDoc& doc);
