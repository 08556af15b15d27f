#include "acquisition/sweep.h"
#include "acquisition/sweep_timing.h"
#include "capture_fixture.h"
#include "platform/simulated_converter.h"
#include "stalling_port.h"

#include <memory>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSweepLength = 100'000; // 300 ms at W = 1
constexpr int64_t kMs = 1'000'000;

// Sweeps of the calibrator on the virtual clock, timed by that clock, on a
// port that can stall it.
class SweepTimingTest : public CaptureTest {
  protected:
    SweepTimingTest() {
        SetPortBackend(&m_stalling);
        m_previousClock = SetSweepClock([clock = m_clock] { return clock->Elapsed(); });
        FreeRunning(kSweepLength, 1);
        m_doc.m_fSamplePeriod = 3.0f; // W + 2 bus cycles of 1 us
    }
    ~SweepTimingTest() override { SetSweepClock(std::move(m_previousClock)); }

    std::shared_ptr<platform::VirtualBusClock> m_clock =
        std::make_shared<platform::VirtualBusClock>();
    std::unique_ptr<platform::SimulatedConverter> m_converter =
        platform::CreateCalibratedConverter(m_clock);
    StallingPort m_stalling{*m_converter, *m_clock};
    SweepClock m_previousClock;
};

struct TimingCase {
    const char* label;
    uint32_t triggerMode;
    uint64_t stallAt; // an access of the sweep; 0: none
    int64_t stallNs;
    float periodUs; // what the measurement said
    bool doubtful;
};

class SweepTimingCases : public SweepTimingTest,
                         public ::testing::WithParamInterface<TimingCase> {};

TEST_P(SweepTimingCases, ASweepOffByMoreThanTwoPercentIsMarked) {
    const TimingCase& c = GetParam();
    m_doc.m_nTriggerMode = static_cast<int32_t>(c.triggerMode);
    m_doc.m_fSamplePeriod = c.periodUs;
    if (c.stallNs > 0)
        m_stalling.StallAt(c.stallAt, c.stallNs);
    EXPECT_FALSE(m_doc.m_SweepTiming.Last()); // nothing judged before a sweep
    ASSERT_EQ(RunSweep(m_doc), SweepEnd::kCompleted);

    const std::optional<SweepTimingJudgment> last = m_doc.m_SweepTiming.Last();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->doubtful, c.doubtful);
    EXPECT_DOUBLE_EQ(last->expectedUs, kSweepLength * static_cast<double>(c.periodUs));
    EXPECT_DOUBLE_EQ(last->elapsedUs, kSweepLength * 3.0 + static_cast<double>(c.stallNs) / 1000);
}

// A stall in the middle of the conversions lengthens the sweep; one during
// the trigger search lengthens the wait, not the sweep; a period measured
// on a busy machine (or with other wait cycles) no longer fits any sweep.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, SweepTimingCases,
    ::testing::Values(TimingCase{"Quiet", 0, 0, 0, 3.0f, false},
                      TimingCase{"StallWithin", 0, 150'000, 5 * kMs, 3.0f, false},
                      TimingCase{"StallBeyond", 0, 150'000, 7 * kMs, 3.0f, true},
                      TimingCase{"PeriodTooLong", 0, 0, 0, 3.07f, true},
                      TimingCase{"PeriodTooShort", 0, 0, 0, 2.93f, true},
                      TimingCase{"PeriodWithin", 0, 0, 0, 3.05f, false}),
    [](const ::testing::TestParamInfo<TimingCase>& param) {
        return std::string(param.param.label);
    });

TEST_F(SweepTimingTest, AStallDuringTheTriggerSearchIsNotTheSweeps) {
    m_doc.m_nTriggerMode = 1;
    m_stalling.StallAt(10, 50 * kMs);
    ASSERT_EQ(RunSweep(m_doc), SweepEnd::kCompleted);
    ASSERT_TRUE(m_doc.m_SweepTiming.Last());
    EXPECT_FALSE(m_doc.m_SweepTiming.Last()->doubtful);
    EXPECT_DOUBLE_EQ(m_doc.m_SweepTiming.Last()->elapsedUs, kSweepLength * 3.0);
}

TEST_F(SweepTimingTest, EachSweepIsJudgedAnewAndAMeasurementForgetsTheJudgment) {
    m_stalling.StallAt(150'000, 20 * kMs);
    RunSweep(m_doc);
    EXPECT_TRUE(m_doc.m_SweepTiming.Last()->doubtful);
    RunSweep(m_doc); // no stall this time
    EXPECT_FALSE(m_doc.m_SweepTiming.Last()->doubtful);
    m_doc.m_SweepTiming.Forget();
    EXPECT_FALSE(m_doc.m_SweepTiming.Last());
}

TEST_F(SweepTimingTest, AStoppedSweepIsNotJudged) {
    m_stalling.WatchAt(150'000, [this] { platform::SetEvent(m_doc.m_hStopEvent); });
    EXPECT_EQ(RunSweep(m_doc), SweepEnd::kStopped);
    EXPECT_FALSE(m_doc.m_SweepTiming.Last());
    EXPECT_FALSE(m_doc.m_SweepTiming.Progress());
}

// Seen from outside while the conversions run: how many are made, of how
// many, and for how long; nothing before they begin and after they end.
TEST_F(SweepTimingTest, ProgressIsToldWhileTheConversionsRun) {
    m_doc.m_nSampleCount = 1'000'000; // 3 s at W = 1
    std::optional<SweepProgress> beforeConversions;
    std::optional<SweepProgress> halfway;
    m_stalling.WatchAt(0, [&] { beforeConversions = m_doc.m_SweepTiming.Progress(); });
    m_stalling.WatchAt(1'500'000, [&] { halfway = m_doc.m_SweepTiming.Progress(); });
    ASSERT_EQ(RunSweep(m_doc), SweepEnd::kCompleted);

    EXPECT_FALSE(beforeConversions); // the settling run is not the sweep
    ASSERT_TRUE(halfway);
    EXPECT_EQ(halfway->total, 1'000'000u);
    // Told once a chunk between stop checks: never ahead, at most a chunk behind.
    const uint32_t chunk = IterationsPerStopCheck(3);
    EXPECT_LE(halfway->done, 500'000u);
    EXPECT_GE(halfway->done + chunk, 500'000u);
    EXPECT_GT(halfway->runningFor, 1490ms);
    EXPECT_LT(halfway->runningFor, 1510ms);
    EXPECT_FALSE(m_doc.m_SweepTiming.Progress());
}

TEST(SweepTimingRule, TwoPercentEitherWay) {
    struct Case {
        int64_t elapsedNs;
        uint32_t count;
        float periodUs;
        bool doubtful;
    };
    const Case cases[] = {
        {1'000'000, 1000, 1.0f, false}, {1'020'000, 1000, 1.0f, false},
        {1'020'001, 1000, 1.0f, true},  {980'000, 1000, 1.0f, false},
        {979'999, 1000, 1.0f, true},    {1'000, 0, 3.0f, true}, // nothing expected
        {1'000, 1000, 0.0f, true},                              // a period of 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(SweepTimingDoubtful(c.elapsedNs, c.count, c.periodUs), c.doubtful)
            << c.elapsedNs << " ns for " << c.count << " x " << c.periodUs << " us";
}

} // namespace
