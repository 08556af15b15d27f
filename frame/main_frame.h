#pragma once
// CMainFrame: the one top-level window. It carries menu, toolbar and
// accelerators 128, the control bar of template 130 and the scope view; it
// brings the instrument up on its first show, owns the run control (timer,
// Run, Hold, One record, trigger commands) and the control-bar handlers, and
// on close saves changed settings and stops the capture thread.

#include "acquisition/on_view.h"
#include "acquisition/sweep_notify.h"
#include "frame/config_file.h"
#include "frame/recording_control.h"
#include "frame/roll_control.h"
#include "frame/run_state.h"

#include <QMainWindow>
#include <QMargins>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class CScopeDoc;
class CControlBar;
class CommandActions;
class HardwareToolDialogs;
class QAction;
class QKeyEvent;
class QLabel;
class QToolBar;

// Which source the trace comes from, as the start-up's port-access step found it.
struct LiveSource {
    bool bRealPort = false;
    std::string description; // shown to the user, e.g. "LPT1 0x378" or "simulated converter"
    std::string hint;        // how to grant access where a port exists but was refused
};

// The start-up's port-access step: grants access and installs the backend.
using PortAccessStep = std::function<LiveSource()>;

// How the frame uses the configuration file. A run without a window reads the
// file and never writes it (it would race with a window open in the same
// folder), and without a file starts from the "default" button's slider
// positions, so its first measurement is in volts that mean something.
struct ConfigurationUse {
    std::filesystem::path file = kConfigFileName;
    bool bWriteAtExit = true;
    bool bDefaultSlidersWithoutFile = false;
};

class CMainFrame : public QMainWindow, public SweepNotifyTarget {
    Q_OBJECT
  public:
    // pActiveDoc: the document the template created with this frame.
    explicit CMainFrame(CScopeDoc* pActiveDoc, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CScopeDoc* GetActiveDocument() const { return m_pActiveDoc; }
    void SetPortAccessStep(PortAccessStep step) { m_portAccessStep = std::move(step); }
    // Before the first show.
    void SetConfigurationUse(ConfigurationUse use) { m_configUse = std::move(use); }
    const ConfigurationUse& Configuration() const { return m_configUse; }
    void SetView(QWidget* view);
    // A command without a handler is greyed and does nothing.
    void SetCommandHandler(int id, std::function<void()> handler);

    QAction* Action(int id) const;
    QToolBar* ToolBar() const;
    CControlBar* ControlBar() const { return m_controlBar; }
    QLabel* SourceLabel() const { return m_sourceLabel; }
    const LiveSource& Source() const { return m_source; }
    RunState GetRunState() const { return m_nRunState; }
    const QTimer& Timer() const { return m_timer; }
    bool StartupDone() const { return m_bStartupDone; }

    // Command dispatch, then the update pass.
    void OnCommand(int id);
    // Sets every action's check and enable state from the record.
    void UpdateCommandUI();

    // Run control.
    void OnRun();
    void OnHold();
    void OnOneRecord();
    void OnTriggerMode(int mode);
    void OnTriggerSlope(int slope);
    void OnTimer();
    void OnSweepDone();
    void OnSaveConfiguration();

    // Control bar. A slider "repaint" runs its handler, as every path that
    // moves a slider must update factor, read-out and configuration flag.
    void SetSliderPos(int sliderId, int position);
    void OnTimeBaseDraw();
    void OnYBaseDraw();
    void OnCorrectionDraw();
    void OnStepSlider(int sliderId, int delta);
    void OnDefaultSliders();
    void OnSampleBufferChange();
    void OnSampleBufferKillFocus();
    void OnSampleBufferMaxText();
    // A length typed but not yet committed (no Enter, focus still in the field).
    void CommitPendingSampleBuffer();
    // The time-per-pixel and sampling-rate fields, after the period changed,
    // in the period of what is on view.
    void ShowSamplePeriod();
    // The "max input" read-out (the live correction, as its slider says) and
    // mV/pixel in the scale of what is on view.
    void ShowInputScale();

    // The Tools menu's hardware tests; greyed until the dialogs are supplied.
    void SetToolDialogs(std::shared_ptr<HardwareToolDialogs> dialogs);
    void OnPortTest();
    void OnAdcTest();
    // Tools > "Measure speed again": the start-up's speed measurement on
    // request (SCPI and the command line ask for it too). A run goes on
    // afterwards, a record owed is taken; greyed while the signal rolls.
    void OnMeasureSpeedAgain();

    // Roll: the dialog, then the roll (RunState::kRolling) until Hold, Run or One
    // record, or until its duration has passed or its recording stopped.
    void OnRoll();
    void LeaveRoll();
    bool Rolling() const { return m_pRoll && m_pRoll->Active(); }
    const RollControl* Roll() const { return m_pRoll.get(); }
    // The dialog's question; tests answer it. Gets the fastest rate allowed.
    std::function<std::optional<RollRequest>(uint32_t maximumRate)> m_promptRoll;
    // The clock the roll keeps its deadlines by (tests: the virtual one).
    std::function<std::shared_ptr<platform::Pacer>()> m_makeRollPacer;

    // File Open Recording: a WAV on view while the scope holds, until Run, One
    // record or Roll. The arrows and the scroll bar move through it, the time
    // base zooms; the outputs work on the part on view.
    void OnOpenRecording();
    void OpenRecording(const QString& file);
    void LeaveRecording();
    bool RecordingOpen() const { return m_pRecording && m_pRecording->Active(); }
    const RecordingControl* Recording() const { return m_pRecording.get(); }
    // The file dialog's answer ("" to cancel); tests answer it.
    std::function<QString()> m_promptOpenRecording;

    // Called on the capture thread: queues the sweep-done notification, which
    // Qt hands to OnSweepDone on the user-interface thread.
    void PostSweepDone() override;
    // Called on the capture thread: queues the port-failure notification.
    void PostPortFailure(const std::string& what) override;
    // A sweep ended on a failed port access: the scope holds and says what
    // happened, once until the next Run or One record.
    void OnPortFailure(const std::string& what);
    // The port failure said since the last Run or One record; empty when none.
    const std::string& PortFailure() const { return m_portFailure; }

    // Saves changed settings and stops the capture thread; runs once.
    void ShutDown();

    // Puts another signal source live: capture stopped and held while the port
    // changes hands, then the new port set up and the sampling speed measured
    // on it. change fills in the new source, or returns false with why the
    // port cannot be used; that is shown in a box and the old source stays.
    using SourceChange = std::function<bool(LiveSource& source, std::string& why)>;
    bool ChangeSignalSource(const SourceChange& change);

  signals:
    // Emitted by PostSweepDone; connected queued to OnSweepDone. Qt makes the
    // event it posts itself, so nothing of ours crosses the threads in it.
    void SweepDonePosted();
    // Emitted on the roll's thread when it ends by itself; connected queued
    // to OnRollEnded.
    void RollEndedPosted();
    // Emitted by PostPortFailure; connected queued to OnPortFailure.
    void PortFailurePosted(const QString& what);

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateBars();
    void ConnectControlBar();
    void SizeAndCentre();
    void RunStartup();
    void StartupPortAccess();
    void StartupPortCheck();
    void StartupFields();
    void StartupSliders();
    void StartupDemo();
    void StartupCaptureAndTimer();
    void ShowLiveSource();
    // The period and scale of what the active mode puts on view, or of the
    // live settings when no mode is on.
    OnView ModeScale() const;
    void CommitSampleBuffer(bool redraw);
    bool RefusesSampleBufferKey(const QKeyEvent& key) const;
    // Sizes again once the window manager has told the decorations it added.
    void CorrectOuterSize();
    void WatchForDecorations(int checksLeft);
    // What the title bar and borders add around the client area.
    QMargins FrameMargins() const;
    void StartTimer(int periodMs);
    // One record: asks the capture thread for a sweep and remembers which
    // published sweep answers it, so that a claim of the port that cut it
    // short (a tool) can ask again.
    void RequestOneRecord();
    bool OneRecordOwed() const;
    void RunAdcTestOnClaimedPort();
    void MeasureSpeedOnClaimedPort();
    // A claim of the port was refused: why, in a box.
    void SayPortRefused(const std::string& why);
    std::optional<uint64_t> m_oneRecordGeneration;

    CControlBar* m_controlBar = nullptr;
    CommandActions* m_actions = nullptr;
    QLabel* m_sourceLabel = nullptr;
    RunState m_nRunState = RunState::kStart;

    CScopeDoc* m_pActiveDoc;
    QTimer m_timer;
    PortAccessStep m_portAccessStep;
    LiveSource m_source;
    std::map<int, std::function<void()>> m_handlers;
    std::shared_ptr<HardwareToolDialogs> m_toolDialogs;
    bool m_bStartupDone = false;
    bool m_bShutDown = false;
    bool m_bSampleBufferPending = false;
    std::string m_portFailure;
    void OnRollTick();
    void OnRollEnded();
    std::unique_ptr<RollControl> m_pRoll;
    // The roll's samples stay on view after it ends or is held, until Run
    // or One record: the read-outs keep its period.
    bool m_bRollOnView = false;
    void LeaveRollOnView();
    RollRequest m_lastRoll;
    std::unique_ptr<RecordingControl> m_pRecording;
    void ShowRecordingState();
    void ShowRecordingLabel();
    // Title bar and borders the last sizing allowed for, and whether the
    // outer size is final (decorations known when it was set).
    QMargins m_frameMarginsUsed;
    bool m_bOuterSizeFinal = false;
    ConfigurationUse m_configUse;
};
