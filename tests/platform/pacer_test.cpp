#include "platform/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using platform::SleepMargin;

// A clock whose reads cost 100 ns each and whose sleeps end a scripted time
// late, so the share of a period spent spinning is exact.
struct ScriptedClock {
    int64_t NowNs() {
        m_nNow += 100;
        ++m_nReads;
        return m_nNow;
    }
    void SleepUntil(int64_t ns) {
        ++m_nSleeps;
        m_nNow = std::max(m_nNow, ns + m_nWakeLateNs);
    }
    int64_t m_nNow = 0;
    int64_t m_nWakeLateNs = 0;
    int64_t m_nReads = 0;
    int m_nSleeps = 0;
};

struct PacedRun {
    int64_t spinNs = 0; // time between the end of a sleep (or the wait's start) and the deadline
    int64_t worstLateNs = 0;
    int sleeps = 0;
};

// waits deadlines a period apart, the conversion between them costing workNs.
PacedRun Pace(ScriptedClock& clock, SleepMargin& margin, int64_t periodNs, int waits,
              int64_t workNs = 3'000) {
    PacedRun run;
    const int sleepsBefore = clock.m_nSleeps;
    int64_t deadline = clock.m_nNow + periodNs;
    for (int i = 0; i < waits; ++i, deadline += periodNs) {
        const int64_t readsBefore = clock.m_nReads;
        platform::SleepThenSpin(clock, margin, deadline);
        run.worstLateNs = std::max(run.worstLateNs, clock.m_nNow - deadline);
        // Every read after the sleep is a turn of the spin (one more ends it).
        const int64_t reads = clock.m_nReads - readsBefore;
        run.spinNs += 100 * (reads - (clock.m_nSleeps > sleepsBefore + run.sleeps ? 2 : 0));
        run.sleeps = clock.m_nSleeps - sleepsBefore;
        clock.m_nNow += workNs;
    }
    return run;
}

// 1,000/s on a quiet machine (sleeps end 10 µs late): once the margin has
// adapted, a wait spins about 1 % of the period, not the fifth of it that a
// fixed 200 µs spin takes; no wait ends late.
TEST(PacerTest, AtOneThousandASecondTheWaitSleepsAndSpinsOnlyTheLastStretch) {
    ScriptedClock clock;
    clock.m_nWakeLateNs = 10'000;
    SleepMargin margin;
    Pace(clock, margin, 1'000'000, 200); // adapts
    const PacedRun run = Pace(clock, margin, 1'000'000, 1'000);
    EXPECT_EQ(run.sleeps, 1'000);
    EXPECT_LT(run.spinNs, 1'000 * 1'000'000 / 50); // under 2 % of the time
    EXPECT_EQ(margin.Ns(), SleepMargin::kLeastNs);
    EXPECT_LE(run.worstLateNs, 100);
}

// Wake-ups as late as a busy virtual machine's: the margin widens so that the
// waits still end on time, and at 10,000/s still sleeps part of a period.
TEST(PacerTest, LateWakeUpsWidenTheMarginAndNoWaitEndsLate) {
    struct Case {
        int64_t wakeLateNs;
        int64_t periodNs;
    };
    for (const Case c : {Case{10'000, 100'000}, Case{60'000, 1'000'000}, Case{120'000, 1'000'000},
                         Case{40'000, 100'000}}) {
        SCOPED_TRACE(c.wakeLateNs);
        SCOPED_TRACE(c.periodNs);
        ScriptedClock clock;
        clock.m_nWakeLateNs = c.wakeLateNs;
        SleepMargin margin;
        const PacedRun run = Pace(clock, margin, c.periodNs, 2'000);
        EXPECT_LE(run.worstLateNs, 100); // at most one read of the clock late
        EXPECT_GT(run.sleeps, 1'000);
        EXPECT_GE(margin.Ns(), c.wakeLateNs);
        EXPECT_LE(margin.Ns(), std::max(SleepMargin::kLeastNs, 2 * c.wakeLateNs));
    }
}

// A period shorter than the margin leaves no room to sleep: the wait spins,
// as a rate of 100,000/s needs.
TEST(PacerTest, APeriodShorterThanTheMarginIsSpun) {
    ScriptedClock clock;
    SleepMargin margin;
    const PacedRun run = Pace(clock, margin, 10'000, 1'000, 1'000);
    EXPECT_EQ(run.sleeps, 0);
    EXPECT_LE(run.worstLateNs, 100);
}

// A slow wake-up (150 µs) widens the margin at once; quiet sleeps narrow it
// again. One of 2 ms is the machine busy elsewhere, which a longer spin would
// not have saved (the spinning thread is held up as well): it leaves the
// margin as it was.
TEST(PacerTest, ASlowWakeUpWidensTheMarginForAWhileOnly) {
    SleepMargin margin;
    for (int i = 0; i < 200; ++i)
        margin.Observe(5'000);
    EXPECT_EQ(margin.Ns(), SleepMargin::kLeastNs);
    margin.Observe(2'000'000);
    EXPECT_EQ(margin.Ns(), SleepMargin::kLeastNs);
    margin.Observe(150'000);
    EXPECT_EQ(margin.Ns(), SleepMargin::kMostNs);
    std::vector<int64_t> margins;
    for (int i = 0; i < 200; ++i) {
        margin.Observe(5'000);
        margins.push_back(margin.Ns());
    }
    EXPECT_TRUE(std::is_sorted(margins.rbegin(), margins.rend()));
    EXPECT_EQ(margins.back(), SleepMargin::kLeastNs);
}

} // namespace
