// The Tools menu's two hardware tests as the frame runs them: hold, the wait
// for the capture thread, the dialog, and what an accepted converter test
// changes, in that order.

#include "acquisition/capture.h"
#include "acquisition/speed.h"
#include "acquisition/sweep.h"
#include "frame/tool_dialogs.h"
#include "frame_fixture.h"
#include "platform/bus_clock.h"
#include "platform/mm_timer.h"
#include "platform/simulated_converter.h"
#include "resources/ids.h"
#include "support/start_taken_latch.h"

#include <QAction>
#include <QTest>
#include <future>
#include <optional>

namespace {

using namespace ids;

bool IsSet(platform::EventHandle& event) {
    return platform::WaitForSingleObject(event, 0) == platform::kWaitObject0;
}

// What the frame looked like while a dialog was open.
struct DuringDialog {
    RunState runState = RunState::kStart;
    bool timerActive = false;
    bool idle = false;
    bool portLockHeld = false;
    std::size_t portAccesses = 0; // on the recording port, since the test began
    uint16_t waitCyclesGiven = 0;
    float correctionGiven = 0.0f;
};

// The port has an owner through a claim.
bool PortHasOwner() {
    return PortClaimedBy().has_value();
}

class FakeToolDialogs final : public HardwareToolDialogs {
  public:
    explicit FakeToolDialogs(CMainFrame& frame) : m_frame(frame) {}

    void RunPortTest() override { Record(); }
    std::optional<int16_t> RunAdcTest(uint16_t waitCycles, float correction) override {
        Record();
        m_seen.back().waitCyclesGiven = waitCycles;
        m_seen.back().correctionGiven = correction;
        return m_answer;
    }

    std::optional<int16_t> m_answer;
    std::vector<DuringDialog> m_seen;
    const platform::RecordingPort* m_port = nullptr; // counted during the dialog when set

  private:
    void Record() {
        CScopeDoc& doc = *m_frame.GetActiveDocument();
        m_seen.push_back({m_frame.GetRunState(), m_frame.Timer().isActive(),
                          IsSet(doc.m_hIdleEvent), PortHasOwner(),
                          m_port ? m_port->Log().size() : 0});
    }
    CMainFrame& m_frame;
};

// Records the order of what the frame does after an accepted converter test.
class StepJournal final : public CDocumentView {
  public:
    void OnUpdate(CDocumentView*, long) override {
        m_steps.push_back("redraw" + (m_describe ? ": " + m_describe() : std::string()));
    }
    std::vector<std::string> m_steps;
    std::function<std::string()> m_describe;
};

class NoticeJournal final : public SpeedNotice {
  public:
    explicit NoticeJournal(std::function<void()> onShow) : m_onShow(std::move(onShow)) {}
    void Show() override { m_onShow(); }
    void Close() override {}

  private:
    std::function<void()> m_onShow;
};

class ToolCommandsTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        m_dialogs = std::make_shared<FakeToolDialogs>(*m_frame);
        Start();
        m_frame->SetToolDialogs(m_dialogs);
    }
    bool Enabled(int id) const { return m_frame->Action(id)->isEnabled(); }

    std::shared_ptr<FakeToolDialogs> m_dialogs;
};

TEST_F(FrameFixture, ToolCommandsAreGreyedUntilTheDialogsAreSupplied) {
    Start();
    EXPECT_FALSE(m_frame->Action(ID_PORT_TEST)->isEnabled());
    EXPECT_FALSE(m_frame->Action(ID_ADC_TEST)->isEnabled());
    m_frame->SetToolDialogs(std::make_shared<FakeToolDialogs>(*m_frame));
    EXPECT_TRUE(m_frame->Action(ID_PORT_TEST)->isEnabled());
    EXPECT_TRUE(m_frame->Action(ID_ADC_TEST)->isEnabled());
}

TEST_F(ToolCommandsTest, PortTestInDemoModeOpensAtOnceWithTheDemoMovingBehindIt) {
    ASSERT_NE(m_doc->m_nDemoMode, 0);
    m_frame->Action(ID_PORT_TEST)->trigger();

    ASSERT_EQ(m_dialogs->m_seen.size(), 1u);
    EXPECT_TRUE(m_dialogs->m_seen[0].timerActive);
    EXPECT_EQ(m_dialogs->m_seen[0].runState, RunState::kStart);
    EXPECT_TRUE(m_frame->Timer().isActive());
    EXPECT_EQ(m_frame->Timer().interval(), 20);
}

// Live capture: whichever tool runs, the capture stops first, the dialog
// opens with the thread idle and the port locked, and the scope stays on
// hold afterwards.
class LiveToolTest : public ToolCommandsTest, public ::testing::WithParamInterface<int> {};

TEST_P(LiveToolTest, HoldsAndWaitsForTheCaptureThreadBeforeTheDialog) {
    m_frame->OnCommand(ID_RUN);
    m_frame->OnTimer(); // a sweep request, perhaps still running when the tool starts
    m_frame->OnCommand(GetParam());

    ASSERT_EQ(m_dialogs->m_seen.size(), 1u);
    const DuringDialog& seen = m_dialogs->m_seen[0];
    EXPECT_EQ(seen.runState, RunState::kHeld);
    EXPECT_FALSE(seen.timerActive);
    EXPECT_TRUE(seen.idle);
    EXPECT_TRUE(seen.portLockHeld);
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);
    EXPECT_FALSE(m_frame->Timer().isActive());
    EXPECT_TRUE(m_frame->Action(ID_RUN)->isEnabled());
    EXPECT_FALSE(PortHasOwner()) << "the port is given back after the dialog";
}

// The claim comes exactly between the capture thread's taking a request and
// the beginning of its sweep: the dialog finds the thread idle with the port
// untouched, and no sweep is left to run after it.
TEST_P(LiveToolTest, ClaimBetweenTakenRequestAndSweepLeavesNoSweepBehind) {
    StartTakenLatch latch(*m_doc);
    m_port.ClearLog();
    m_dialogs->m_port = &m_port;
    m_frame->OnCommand(ID_RUN);
    m_frame->OnTimer();
    latch.WaitUntilHeld();

    m_frame->OnCommand(GetParam());

    ASSERT_EQ(m_dialogs->m_seen.size(), 1u);
    const DuringDialog& seen = m_dialogs->m_seen[0];
    EXPECT_TRUE(seen.idle);
    EXPECT_TRUE(seen.portLockHeld);
    EXPECT_EQ(seen.portAccesses, 0u);
    EXPECT_TRUE(latch.StopArrived()) << "the claim asked the thread to stop";
    EXPECT_FALSE(IsSet(m_doc->m_hStartEvent)) << "no request is left for a sweep after the dialog";
    StopCaptureThread(*m_doc);
    EXPECT_TRUE(m_port.Log().empty()) << "no sweep ran, during the dialog or after it";
}

INSTANTIATE_TEST_SUITE_P(Commands, LiveToolTest, ::testing::Values(ID_PORT_TEST, ID_ADC_TEST));

TEST_F(ToolCommandsTest, ConverterTestHoldsEvenInDemoMode) {
    m_dialogs->m_answer = std::nullopt;
    m_frame->OnCommand(ID_ADC_TEST);
    ASSERT_EQ(m_dialogs->m_seen.size(), 1u);
    EXPECT_FALSE(m_dialogs->m_seen[0].timerActive);
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);
    EXPECT_FALSE(m_frame->Timer().isActive()) << "the demo display no longer moves";
}

TEST_F(ToolCommandsTest, ConverterTestStartsFromTheStoredCountAndFactor) {
    g_nWaitCycles = 70;
    m_doc->m_fInputCorrection = 0.5f;
    m_frame->OnCommand(ID_ADC_TEST);
    ASSERT_EQ(m_dialogs->m_seen.size(), 1u);
    EXPECT_EQ(m_dialogs->m_seen[0].waitCyclesGiven, 70);
    EXPECT_EQ(m_dialogs->m_seen[0].correctionGiven, 0.5f);
}

TEST_F(ToolCommandsTest, CancelledConverterTestChangesNothing) {
    g_nWaitCycles = 4;
    g_bConfigClean = 1;
    m_doc->m_fSamplePeriod = 2.5f;
    const QString readout = Text(IDC_TIMEBASE_READOUT);
    const QString rate = Text(IDC_SAMPLING_RATE);
    StepJournal view;
    m_doc->AddView(&view);

    m_frame->OnCommand(ID_ADC_TEST);

    m_doc->RemoveView(&view);
    EXPECT_EQ(g_nWaitCycles, 4);
    EXPECT_EQ(g_bConfigClean, 1);
    EXPECT_EQ(m_doc->m_fSamplePeriod, 2.5f);
    EXPECT_EQ(Text(IDC_TIMEBASE_READOUT), readout);
    EXPECT_EQ(Text(IDC_SAMPLING_RATE), rate);
    EXPECT_TRUE(view.m_steps.empty());
}

// After OK, in order: settings marked changed, the count adopted, the speed
// measured again (with the port still claimed), both read-outs rewritten,
// the views redrawn.
TEST_F(ToolCommandsTest, AcceptedConverterTestAdoptsTheCountAndMeasuresAgain) {
    auto clock = std::make_shared<platform::VirtualBusClock>();
    std::unique_ptr<platform::SimulatedConverter> converter =
        platform::CreateCalibratedConverter(clock);
    SetPortBackend(converter.get());
    platform::ClockMmTimer timer([&] { return static_cast<uint64_t>(clock->Elapsed()) / 1000; });
    const platform::ScopedMmTimer scopedTimer(timer);

    g_nWaitCycles = 1;
    g_bConfigClean = 1;
    m_doc->m_fTimeBase = 2.0f;
    m_frame->ControlBar()->SetText(IDC_TIMEBASE_READOUT, QStringLiteral("old"));
    m_frame->ControlBar()->SetText(IDC_SAMPLING_RATE, QStringLiteral("old"));
    StepJournal view;
    view.m_describe = [&] { return "read-out " + Text(IDC_SAMPLING_RATE).toStdString(); };
    m_doc->AddView(&view);
    const SpeedNoticeFactory previous = SetSpeedNoticeFactory([&] {
        return std::make_unique<NoticeJournal>([&] {
            view.m_steps.push_back("measure: clean " + std::to_string(g_bConfigClean) + ", W " +
                                   std::to_string(g_nWaitCycles.load()) + ", read-out " +
                                   Text(IDC_SAMPLING_RATE).toStdString() + ", port " +
                                   (PortHasOwner() ? "claimed" : "free"));
        });
    });
    m_dialogs->m_answer = 3;

    m_frame->OnCommand(ID_ADC_TEST);

    SetSpeedNoticeFactory(previous);
    m_doc->RemoveView(&view);
    EXPECT_EQ(view.m_steps,
              (std::vector<std::string>{"measure: clean 0, W 3, read-out old, port claimed",
                                        "redraw: read-out 5.00"}));
    EXPECT_EQ(g_nWaitCycles, 3);
    EXPECT_EQ(g_bConfigClean, 0);
    EXPECT_EQ(m_doc->m_fSamplePeriod, 5.0f); // W + 2 bus cycles of 1 us
    EXPECT_EQ(Text(IDC_SAMPLING_RATE), QStringLiteral("5.00"));
    EXPECT_EQ(Text(IDC_TIMEBASE_READOUT), QStringLiteral("2.50 \u00B5s/pixel"));
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);
}

} // namespace

namespace {

// A One record under way when a tool opens is cut short by the tool's claim
// of the port; when the dialog has closed it is taken after all, and the
// view gets the record asked for. A record already taken is not taken again.
TEST_P(LiveToolTest, AOneRecordCutShortByTheToolIsTakenWhenItCloses) {
    m_frame->OnCommand(ID_HOLD);
    const uint64_t before = m_doc->m_Samples.Lock().generation();
    {
        StartTakenLatch latch(*m_doc);
        m_frame->OnCommand(ID_ONE_RECORD);
        latch.WaitUntilHeld();
        m_frame->OnCommand(GetParam());
        ASSERT_EQ(m_dialogs->m_seen.size(), 1u);
        EXPECT_EQ(m_doc->m_Samples.Lock().generation(), before) << "the claim cut it short";
        for (int i = 0; i < 20000 && m_doc->m_Samples.Lock().generation() == before; ++i)
            QTest::qWait(1);
    }
    EXPECT_EQ(m_doc->m_Samples.Lock().generation(), before + 1);
    EXPECT_EQ(m_doc->m_nDemoMode, 0);
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);

    // Taken: the next tool asks for nothing.
    m_frame->OnCommand(GetParam());
    StopCaptureThread(*m_doc);
    EXPECT_EQ(m_doc->m_Samples.Lock().generation(), before + 1);
}

} // namespace
