/*
 * Checks a multimedia timer that derives its 32-bit millisecond count from a microsecond clock
 * passed in as a function. The fixture's clock is a plain variable, so tests jump to any moment,
 * including the wrap of the count, without sleeping. Period requests are checked for range and for
 * pairing of begin and end. The last test goes through the free functions, which use whichever
 * timer is currently installed.
 */
#include "platform/mm_timer.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace platform;

namespace {

// The 32-bit count starts again at zero after this many milliseconds; the 64-bit type keeps the
// products with 1000 below from overflowing.
constexpr uint64_t kMsPerWrap = uint64_t{1} << 32;

class ClockMmTimerTest : public ::testing::Test {
  protected:
    uint64_t m_nowUs = 0;
    // The timer reads m_nowUs through the captured this, so assigning to the variable moves its
    // time at once. m_nowUs is declared first and is therefore initialised before the timer.
    ClockMmTimer m_timer{[this] { return m_nowUs; }};
};

TEST_F(ClockMmTimerTest, CapabilitiesOfferOneMillisecondAsTheFinestPeriod) {
    TimeCaps caps{0, 0};
    ASSERT_EQ(m_timer.GetDevCaps(&caps, sizeof caps), kTimerNoError);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_GE(caps.wPeriodMax, caps.wPeriodMin);
}

TEST_F(ClockMmTimerTest, CapabilitiesRefuseARecordTooSmallAndLeaveItAlone) {
    TimeCaps caps{77, 88};
    EXPECT_EQ(m_timer.GetDevCaps(&caps, 4), kTimerNoCanDo);
    EXPECT_EQ(caps.wPeriodMin, 77u);
    EXPECT_EQ(caps.wPeriodMax, 88u);
    EXPECT_EQ(m_timer.GetDevCaps(nullptr, sizeof caps), kTimerNoCanDo);
}

struct PeriodCase {
    uint32_t periodMs;
    uint32_t result;
};

class PeriodRangeTest : public ClockMmTimerTest,
                        public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(PeriodRangeTest, BeginAcceptsOnlyPeriodsWithinTheCapabilities) {
    EXPECT_EQ(m_timer.BeginPeriod(GetParam().periodMs), GetParam().result);
    // A refused begin opens nothing, so its end is refused too, and the count is zero for accepted
    // and refused periods alike.
    EXPECT_EQ(m_timer.EndPeriod(GetParam().periodMs), GetParam().result);
    EXPECT_EQ(m_timer.OpenPeriods(), 0);
}

INSTANTIATE_TEST_SUITE_P(Periods, PeriodRangeTest,
                         ::testing::Values(PeriodCase{0, kTimerNoCanDo},
                                           PeriodCase{1, kTimerNoError},
                                           PeriodCase{1'000'000, kTimerNoError},
                                           PeriodCase{1'000'001, kTimerNoCanDo}));

TEST_F(ClockMmTimerTest, EachEndNeedsAMatchingBegin) {
    EXPECT_EQ(m_timer.EndPeriod(1), kTimerNoCanDo);
    ASSERT_EQ(m_timer.BeginPeriod(1), kTimerNoError);
    ASSERT_EQ(m_timer.BeginPeriod(1), kTimerNoError);
    // Ends are matched by period value: two periods of 1 ms are open, yet an end for 2 ms is
    // refused and leaves the count at 2.
    EXPECT_EQ(m_timer.EndPeriod(2), kTimerNoCanDo);
    EXPECT_EQ(m_timer.OpenPeriods(), 2);
    EXPECT_EQ(m_timer.EndPeriod(1), kTimerNoError);
    EXPECT_EQ(m_timer.EndPeriod(1), kTimerNoError);
    EXPECT_EQ(m_timer.EndPeriod(1), kTimerNoCanDo);
    EXPECT_EQ(m_timer.OpenPeriods(), 0);
}

TEST_F(ClockMmTimerTest, TimeIsWholeMillisecondsOfTheClock) {
    const struct {
        uint64_t us;
        uint32_t ms;
    } cases[] = {
        {0, 0}, {999, 0}, {1000, 1}, {2'100'000, 2100}, {(kMsPerWrap - 1) * 1000, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        m_nowUs = c.us;
        EXPECT_EQ(m_timer.GetTime(), c.ms) << c.us << " us";
    }
}

TEST_F(ClockMmTimerTest, CountWrapsAndAnUnsignedDifferenceSpansTheWrap) {
    // The count starts 100 ms before the wrap, so 2,100 ms later it stands at 2,000. In unsigned
    // arithmetic 2,000 - (2^32 - 100) gives 2,100 again.
    m_nowUs = (kMsPerWrap - 100) * 1000;
    const uint32_t t0 = m_timer.GetTime();
    m_nowUs += 2'100'000;
    const uint32_t t1 = m_timer.GetTime();
    EXPECT_LT(t1, t0);
    EXPECT_EQ(static_cast<uint32_t>(t1 - t0), 2100u);
}

TEST(MmTimerCalls, GoToTheInstalledTimerAndBackToTheMonotonicOne) {
    uint64_t fakeUs = 7'000'000'000'000;
    ClockMmTimer fake([&] { return fakeUs; });
    {
        ScopedMmTimer scoped(fake);
        EXPECT_EQ(&CurrentMmTimer(), &fake);
        // 7,000,000,000 ms does not fit in 32 bits; the count shows the remainder after one wrap,
        // 2,705,032,704.
        EXPECT_EQ(timeGetTime(), static_cast<uint32_t>(7'000'000'000u));
        EXPECT_EQ(timeBeginPeriod(3), kTimerNoError);
        EXPECT_EQ(fake.OpenPeriods(), 1);
        EXPECT_EQ(timeEndPeriod(3), kTimerNoError);
        TimeCaps caps{};
        EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), kTimerNoError);
    }
    EXPECT_NE(&CurrentMmTimer(), &fake);
    // The monotonic clock never runs backwards.
    const uint32_t first = timeGetTime();
    const uint32_t second = timeGetTime();
    // A step backwards would turn into a huge unsigned difference and fail the limit, while the
    // 1,000 ms leave room for a slow machine.
    EXPECT_LE(static_cast<uint32_t>(second - first), 1000u);
}

} // namespace
