// The sweep's timing beside the trigger status, and Tools > "Measure speed
// again": a long sweep's progress, "timing doubtful" for a sweep on view
// whose duration does not fit the measured period, and the measurement on
// request that gives the period anew.

#include "acquisition/speed.h"
#include "acquisition/sweep_timing.h"
#include "frame/trigger_status.h"
#include "frame_fixture.h"
#include "platform/bus_clock.h"
#include "platform/mm_timer.h"
#include "platform/simulated_converter.h"
#include "resources/ids.h"

#include <QAction>
#include <QLabel>
#include <atomic>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using namespace ids;

TEST(SweepTimingStatus, ProgressAfterASecondAndDoubtfulForALiveSweepOnView) {
    const SweepTimingJudgment doubtful{330'000.0, 300'000.0, true};
    const SweepTimingJudgment fine{301'000.0, 300'000.0, false};
    const SweepProgress longSweep{420'000, 1'000'000, 1500ms};
    const SweepProgress shortSweep{420'000, 1'000'000, 900ms};
    struct Case {
        SweepTimingStatusInput input;
        const char* text;
    };
    const Case cases[] = {
        {{false, true, std::nullopt, std::nullopt}, ""},
        {{false, true, fine, std::nullopt}, ""},
        {{false, true, doubtful, std::nullopt}, "timing doubtful"},
        {{false, false, doubtful, std::nullopt}, ""}, // a roll or a recording on view
        {{true, true, doubtful, longSweep}, ""},      // the demo
        {{false, true, fine, shortSweep}, ""},        // not a second yet
        {{false, true, fine, longSweep}, "Sweep 42 %"},
        {{false, true, doubtful, longSweep}, "Sweep 42 %  timing doubtful"},
        {{false, false, std::nullopt, SweepProgress{1'000'000, 1'000'000, 12s}}, "Sweep 100 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SweepTimingStatusText(c.input).toStdString(), c.text);
    EXPECT_EQ(SweepTimingToolTip(doubtful).toStdString(),
              "The sweep on view took 330.0 ms where its samples at the measured period take "
              "300.0 ms: the time axis may be off. Tools > Measure speed again measures the "
              "period anew.");
}

// A frame on the simulated converter's virtual clock, with the status in the
// menu bar, and sweeps judged by a clock the test moves.
class MeasureSpeedAgainTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        m_frame->SetPortAccessStep([this] {
            SetPortBackend(m_converter.get());
            return LiveSource{false, "simulated converter", ""};
        });
        Start();
        m_doc->m_nDemoMode = 0;
        m_status = InstallTriggerStatus(*m_frame, *m_doc);
        m_previousClock = SetSweepClock([this] { return m_nowNs.load(); });
    }
    void TearDown() override {
        SetSweepClock(std::move(m_previousClock));
        FrameFixture::TearDown();
    }

    // A live sweep of count samples on view that took elapsedMs.
    void PublishSweepThatTook(uint32_t count, int64_t elapsedMs) {
        const float period = m_doc->m_fSamplePeriod;
        m_doc->m_SweepTiming.CaptureBegins(count);
        m_nowNs += elapsedMs * 1'000'000;
        m_doc->m_SweepTiming.CaptureEnds();
        m_doc->m_SweepTiming.Judge(count, period);
        m_doc->m_Samples.Publish(count, period);
        m_status->Refresh();
    }
    QString TimingText() const { return m_status->TimingLabel()->text(); }

    std::shared_ptr<platform::VirtualBusClock> m_clock =
        std::make_shared<platform::VirtualBusClock>();
    std::unique_ptr<platform::SimulatedConverter> m_converter =
        platform::CreateCalibratedConverter(m_clock);
    platform::ClockMmTimer m_timer{
        [this] { return static_cast<uint64_t>(m_clock->Elapsed()) / 1000; }};
    platform::ScopedMmTimer m_scopedTimer{m_timer};
    CTriggerStatusLabel* m_status = nullptr;
    std::atomic<int64_t> m_nowNs{0}; // read on the capture thread too
    SweepClock m_previousClock;
};

TEST_F(MeasureSpeedAgainTest, TheMenuCommandMeasuresThePeriodAnew) {
    g_nWaitCycles = 1;
    m_doc->m_fSamplePeriod = 3.3f; // measured on a busy machine
    g_bConfigClean = 1;
    int notices = 0;
    const SpeedNoticeFactory previous = SetSpeedNoticeFactory([&] {
        struct CountedNotice final : SpeedNotice {
            explicit CountedNotice(int& count) : m_count(count) {}
            void Show() override { ++m_count; }
            void Close() override {}
            int& m_count;
        };
        return std::make_unique<CountedNotice>(notices);
    });
    ASSERT_TRUE(m_frame->Action(ID_MEASURE_SPEED_AGAIN)->isEnabled());
    EXPECT_EQ(m_frame->Action(ID_MEASURE_SPEED_AGAIN)->text(),
              QStringLiteral("Measure speed again"));

    m_frame->Action(ID_MEASURE_SPEED_AGAIN)->trigger();

    SetSpeedNoticeFactory(previous);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(m_doc->m_fSamplePeriod, 3.0f); // W + 2 bus cycles of 1 us
    EXPECT_EQ(Text(IDC_SAMPLING_RATE), QStringLiteral("3.00"));
    EXPECT_EQ(g_bConfigClean, 0); // the configuration keeps the period
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(MeasureSpeedAgainTest, ADoubtfulSweepIsMarkedUntilTheSpeedIsMeasuredAgain) {
    g_nWaitCycles = 1;
    m_doc->m_fSamplePeriod = 3.3f;
    PublishSweepThatTook(100'000, 300); // 100,000 x 3.3 us would be 330 ms
    EXPECT_EQ(TimingText(), QStringLiteral("timing doubtful"));
    EXPECT_TRUE(m_status->TimingLabel()->toolTip().contains(QStringLiteral("300.0 ms")));

    m_frame->OnCommand(ID_MEASURE_SPEED_AGAIN);
    m_status->Refresh();
    EXPECT_EQ(TimingText(), QString());
    PublishSweepThatTook(100'000, 303); // 1 % off the new period: fine
    EXPECT_EQ(TimingText(), QString());
}

TEST_F(MeasureSpeedAgainTest, ARunGoesOnAfterTheMeasurement) {
    m_frame->OnCommand(ID_RUN);
    ASSERT_EQ(m_frame->GetRunState(), RunState::kRunning);
    m_frame->OnCommand(ID_MEASURE_SPEED_AGAIN);
    EXPECT_EQ(m_frame->GetRunState(), RunState::kRunning);
    EXPECT_TRUE(m_frame->Timer().isActive());
    m_frame->OnCommand(ID_HOLD);
}

TEST_F(MeasureSpeedAgainTest, ALongSweepShowsItsProgressAfterASecond) {
    m_doc->m_SweepTiming.CaptureBegins(1'000'000);
    m_doc->m_SweepTiming.SamplesDone(250'000);
    m_nowNs += 900'000'000;
    m_status->Refresh();
    EXPECT_EQ(TimingText(), QString());
    m_nowNs += 200'000'000;
    m_status->Refresh();
    EXPECT_EQ(TimingText(), QStringLiteral("Sweep 25 %"));
    m_doc->m_SweepTiming.CaptureEnds();
    m_status->Refresh();
    EXPECT_EQ(TimingText(), QString());
}

} // namespace
