/*
 * Drives the main frame through its commands, its timer tick and its closing, and checks what each
 * one changes. RunControlTest starts the frame in SetUp, while the CloseTest cases call Start()
 * themselves and can prepare the frame first. Commands enter through OnCommand or an action's
 * trigger, and results are read back from the document, the actions, the timer and the
 * configuration file. The process-wide g_bConfigClean links commands to closing: a changed setting
 * clears it, and close() writes the file when it is 0.
 */
#include "acquisition/capture.h"
#include "frame/config_file.h"
#include "frame_fixture.h"
#include "platform/bus_clock.h"
#include "platform/simulated_converter.h"
#include "resources/ids.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <functional>
#include <numeric>

namespace {

using namespace ids;

class RunControlTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        Start();
    }
    bool Enabled(int id) const { return m_frame->Action(id)->isEnabled(); }
    bool Checked(int id) const { return m_frame->Action(id)->isChecked(); }
};

// One row of the state table: the command runs on a freshly started frame, and the other fields
// are what must hold afterwards.
struct RunStep {
    const char* name;
    std::function<void(CMainFrame&)> command;
    RunState runState;
    bool runEnabled;
    bool holdEnabled;
    int timerInterval; // 0: stopped
};

class RunStateTest : public RunControlTest, public ::testing::WithParamInterface<RunStep> {};

TEST_P(RunStateTest, EnablesRunAndHoldPerState) {
    const RunStep& c = GetParam();
    c.command(*m_frame);
    EXPECT_EQ(m_frame->GetRunState(), c.runState);
    EXPECT_EQ(Enabled(ID_RUN), c.runEnabled);
    EXPECT_EQ(Enabled(ID_HOLD), c.holdEnabled);
    EXPECT_EQ(m_frame->Timer().isActive(), c.timerInterval != 0);
    // A stopped QTimer still reports its last interval, so a 0 in the row is checked through
    // isActive() alone.
    if (c.timerInterval) {
        EXPECT_EQ(m_frame->Timer().interval(), c.timerInterval);
    }
}

// The empty StartUp command checks the state that Start() itself leaves. The two-step rows show
// that the last command decides: RunThenHold ends exactly as Hold does, with the 40 ms timer
// stopped again. Row names become test name suffixes, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Commands, RunStateTest,
    ::testing::Values(RunStep{"StartUp", [](CMainFrame&) {}, RunState::kStart, true, true, 20},
                      RunStep{"Run", [](CMainFrame& f) { f.OnCommand(ID_RUN); }, RunState::kRunning,
                              false, true, 40},
                      RunStep{"Hold", [](CMainFrame& f) { f.OnCommand(ID_HOLD); }, RunState::kHeld,
                              true, false, 0},
                      RunStep{"RunThenHold",
                              [](CMainFrame& f) {
                                  f.OnCommand(ID_RUN);
                                  f.OnCommand(ID_HOLD);
                              },
                              RunState::kHeld, true, false, 0},
                      RunStep{"OneRecord", [](CMainFrame& f) { f.OnCommand(ID_ONE_RECORD); },
                              RunState::kHeld, true, false, 0},
                      RunStep{"HoldThenRun",
                              [](CMainFrame& f) {
                                  f.OnCommand(ID_HOLD);
                                  f.OnCommand(ID_RUN);
                              },
                              RunState::kRunning, false, true, 40}),
    [](const auto& param) { return std::string(param.param.name); });

// Start() leaves a nonzero demo mode, so the 0 after Run is a real change, and Hold must not bring
// the demo back.
TEST_F(RunControlTest, RunAndOneRecordEndTheDemoForGood) {
    m_frame->OnCommand(ID_RUN);
    EXPECT_EQ(m_doc->m_nDemoMode, 0);
    EXPECT_EQ(m_doc->m_bShowTrace, 1);
    m_frame->OnCommand(ID_HOLD);
    EXPECT_EQ(m_doc->m_nDemoMode, 0);
}

TEST_F(RunControlTest, TriggerModeSetsRadioMarksAndGreysTheSlopes) {
    // Set to 1 by hand so that the 0 below can only come from the command.
    g_bConfigClean = 1;
    m_frame->OnCommand(ID_TRIGGER_HARDWARE);
    EXPECT_EQ(m_doc->m_nTriggerMode, 2);
    EXPECT_EQ(g_bConfigClean, 0);
    EXPECT_TRUE(Checked(ID_TRIGGER_HARDWARE));
    EXPECT_FALSE(Checked(ID_TRIGGER_SOFTWARE));
    // The slopes apply to the software trigger alone. In the other modes they lose their mark as
    // well as being greyed.
    for (int slope : {ID_SLOPE_RISING, ID_SLOPE_FALLING}) {
        EXPECT_FALSE(Enabled(slope));
        EXPECT_FALSE(Checked(slope));
    }
    m_frame->OnCommand(ID_TRIGGER_OFF);
    EXPECT_TRUE(Checked(ID_TRIGGER_OFF));
    EXPECT_FALSE(Enabled(ID_SLOPE_RISING));

    // Written straight into the document, with no slope command, so the mark checked below has to
    // be derived from the stored value when the software trigger is chosen.
    m_doc->m_nTriggerSlope = 0;
    m_frame->OnCommand(ID_TRIGGER_SOFTWARE);
    EXPECT_TRUE(Enabled(ID_SLOPE_RISING));
    EXPECT_TRUE(Enabled(ID_SLOPE_FALLING));
    EXPECT_FALSE(Checked(ID_SLOPE_RISING));
    EXPECT_TRUE(Checked(ID_SLOPE_FALLING)) << "the stored slope's mark comes back";
}

TEST_F(RunControlTest, SlopeCommandsStoreTheSlopeAndMarkTheSettingsChanged) {
    g_bConfigClean = 1;
    // Triggering the action instead of calling OnCommand also covers the connection from the
    // action to the frame.
    m_frame->Action(ID_SLOPE_FALLING)->trigger();
    EXPECT_EQ(m_doc->m_nTriggerSlope, 0);
    EXPECT_EQ(g_bConfigClean, 0);
    EXPECT_TRUE(Checked(ID_SLOPE_FALLING));
    m_frame->Action(ID_SLOPE_RISING)->trigger();
    EXPECT_EQ(m_doc->m_nTriggerSlope, 1);
    EXPECT_TRUE(Checked(ID_SLOPE_RISING));
}

// Each tick of demo mode 1 adds a sample's index to it, modulo 256. Sample 200 starts as 600 % 256
// = 88 and becomes 88 + 200 = 288, stored as 32.
TEST_F(RunControlTest, ScrollingDemoTickAddsTheIndex) {
    m_doc->m_nDemoMode = 1;
    m_doc->m_nSampleCount = 600;
    std::vector<uint8_t> before(600);
    {
        // The inner block gives up the lock before OnTimer changes the same samples.
        auto samples = m_doc->m_Samples.Lock();
        for (uint32_t i = 0; i < 600; ++i)
            samples[i] = static_cast<uint8_t>(3 * i);
        std::copy(samples.data(), samples.data() + 600, before.begin());
    }
    m_frame->OnTimer();
    auto samples = m_doc->m_Samples.Lock();
    for (uint32_t i = 0; i < 600; ++i)
        ASSERT_EQ(samples[i], static_cast<uint8_t>(before[i] + i % 256)) << i;
}

// The step may be -1, 0 or 1, so only its range is checked, together with the rule that all
// samples take the same step. Starting at 128 keeps the result clear of the wrap at 0 and 255.
TEST_F(RunControlTest, DriftingDemoTickMovesAllSamplesTogether) {
    m_doc->m_nDemoMode = 5;
    m_doc->m_nSampleCount = 100;
    {
        auto samples = m_doc->m_Samples.Lock();
        std::fill(samples.data(), samples.data() + 100, uint8_t{128});
    }
    m_frame->OnTimer();
    auto samples = m_doc->m_Samples.Lock();
    const int moved = samples[0] - 128;
    EXPECT_GE(moved, -1);
    EXPECT_LE(moved, 1);
    for (uint32_t i = 1; i < 100; ++i)
        ASSERT_EQ(samples[i], samples[0]);
}

TEST_F(RunControlTest, LiveTickRequestsASweep) {
    // Hold stops the timer, and demo mode 0 sends the tick called by hand down the live path.
    m_frame->OnCommand(ID_HOLD);
    m_doc->m_nDemoMode = 0;
    platform::ResetEvent(m_doc->m_hStartEvent);
    // Keep the thread from taking the request: stop it first.
    StopCaptureThread(*m_doc);
    m_frame->OnTimer();
    // A timeout of 0 only polls the event, so a missing request fails at once instead of hanging.
    EXPECT_EQ(platform::WaitForSingleObject(m_doc->m_hStartEvent, 0), platform::kWaitObject0);
}

TEST_F(RunControlTest, SweepDoneEventRepaintsOnTheUserInterfaceThread) {
    struct CountingView : CDocumentView {
        void OnUpdate(CDocumentView*, long) override { ++updates; }
        int updates = 0;
    } view;
    m_doc->AddView(&view);
    m_frame->PostSweepDone();
    EXPECT_EQ(view.updates, 0) << "only queued";
    // Delivers the frame's queued events without running the event loop, so no timer tick can add
    // an update of its own.
    QCoreApplication::sendPostedEvents(m_frame.get());
    EXPECT_EQ(view.updates, 1);
    // The view is a local object and the document outlives it, so it must be taken off the list
    // before it goes.
    m_doc->RemoveView(&view);
}

using CloseTest = FrameFixture;

TEST_F(CloseTest, WritesTheConfigurationAfterAChange) {
    Start();
    m_frame->OnCommand(ID_SAVE_CONFIG);
    // Removing the saved file first means that a file found after close() was written by close().
    ASSERT_TRUE(QFile::remove(ConfigPath()));
    m_frame->OnCommand(ID_TRIGGER_OFF);
    m_frame->close();
    EXPECT_TRUE(QFileInfo::exists(ConfigPath()));
}

TEST_F(CloseTest, WritesNothingRightAfterSaveConfiguration) {
    Start();
    m_frame->OnCommand(ID_SAVE_CONFIG);
    EXPECT_EQ(g_bConfigClean, 1);
    ASSERT_TRUE(QFile::remove(ConfigPath()));
    m_frame->close();
    EXPECT_FALSE(QFileInfo::exists(ConfigPath()));
}

TEST_F(CloseTest, CommitsATypedLengthBeforeWritingTheConfiguration) {
    Start();
    // Qt gives a widget the keyboard focus only while its window is active.
    m_frame->activateWindow();
    QLineEdit* field = m_frame->ControlBar()->Edit(IDC_SAMPLE_BUFFER);
    field->setFocus();
    // Makes the typed digits replace the old text instead of joining it.
    field->selectAll();
    QTest::keyClicks(field, "5000"); // no Enter, the focus stays in the field
    // Shows that typing alone leaves the document at its old length, so the 5000 in the file must
    // come from the commit during close().
    ASSERT_EQ(m_doc->m_nSampleCount, 6000u);
    m_frame->close(); // as the close button or Alt+F4 does
    QFile file(ConfigPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ConfigRecord saved;
    DecodeConfiguration(std::span(reinterpret_cast<const uint8_t*>(bytes.data()),
                                  static_cast<std::size_t>(bytes.size())),
                        saved);
    EXPECT_EQ(saved.nSampleCount, 5000u);
}

TEST_F(CloseTest, StopsTheCaptureThreadAndForgetsTheFrame) {
    Start();
    m_frame->close();
    EXPECT_EQ(m_doc->m_pCaptureThread, nullptr);
    // The frame's pointer is withdrawn so that no later sweep can notify a closed frame.
    EXPECT_EQ(m_doc->m_hNotifyWnd.load(), nullptr);
    EXPECT_FALSE(m_frame->Timer().isActive());
}

TEST_F(CloseTest, ClosingDuringALongSweepDoesNotWaitForItsEnd) {
    auto clock = std::make_shared<platform::VirtualBusClock>();
    auto converter = platform::CreateCalibratedConverter(clock);
    // Must be set before Start(), which runs the step. The lambda holds a reference to the local
    // converter.
    m_frame->SetPortAccessStep([&converter] {
        SetPortBackend(converter.get());
        return LiveSource{false, "simulated converter", ""};
    });
    Start();
    m_doc->m_nSampleCount = 1'000'000;
    g_nWaitCycles = 50;
    m_doc->m_nTriggerMode = 0;
    // Counts 52 bus cycles per sample, two more than g_nWaitCycles. The int64_t factor makes the
    // whole product 64 bits wide.
    const int64_t fullSweepNs = int64_t{1'000'000} * 52 * platform::kBusCycleNs;
    const int64_t startNs = clock->Elapsed();
    m_frame->OnCommand(ID_ONE_RECORD);
    // Wait (bounded) until the sweep is under way.
    for (int i = 0; i < 5000 && clock->Elapsed() - startNs < 100'000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop is bounded in real time, 5000 sleeps of at least 1 ms, but progress is measured on
    // the virtual clock. Without this check, a sweep that never ran would pass the test below.
    ASSERT_GE(clock->Elapsed() - startNs, 100'000) << "the sweep never started";

    m_frame->close();
    EXPECT_EQ(m_doc->m_pCaptureThread, nullptr);
    EXPECT_LT(clock->Elapsed() - startNs, fullSweepNs) << "close waited for the whole sweep";
    // The frame goes first, while the backend is still in place. Then the backend pointer is
    // cleared, because the converter dies with this function.
    m_frame.reset();
    SetPortBackend(nullptr);
}

} // namespace
