#include "acquisition/roll.h"

#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "platform/null_port.h"
#include "platform/simulated_converter.h"
#include "support/fake_ppdev.h"

#include "stalling_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// A clock that only moves when the roll waits, and jumps where a test says
// the machine was busy elsewhere; it keeps the time of every conversion.
class ScriptedPacer final : public platform::Pacer {
  public:
    int64_t NowNs() override { return m_nNow; }
    void WaitUntil(int64_t deadline) override { m_nNow = std::max(m_nNow, deadline); }
    int64_t m_nNow = 5'000; // not zero: deadlines count from the start
};

// Records the time of each conversion (its read of the data lines) and lets
// a test stall the clock before a given conversion.
class TimedPort final : public platform::PortBackend {
  public:
    explicit TimedPort(ScriptedPacer& pacer) : m_pacer(pacer) {}
    uint8_t In(uint16_t) override {
        const auto k = m_times.size();
        if (auto stall = m_stalls.find(k); stall != m_stalls.end())
            m_pacer.m_nNow += stall->second;
        m_times.push_back(m_pacer.m_nNow);
        return static_cast<uint8_t>(k);
    }
    void Out(uint16_t, uint8_t) override {}
    std::vector<int64_t> m_times;
    std::map<std::size_t, int64_t> m_stalls; // conversion -> ns the clock jumps first

  private:
    ScriptedPacer& m_pacer;
};

class RollTest : public ::testing::Test {
  protected:
    RollTest() : m_previous(GetPortBackend()) {}
    ~RollTest() override { SetPortBackend(m_previous); }

    RollEnd Roll(RollSettings settings, platform::Pacer& pacer, const RollSink& sink = {}) {
        StopPoll stop(m_hStop);
        return RunRoll(settings, pacer, stop, m_ring, sink, m_counters, [this] { ++m_nBlocks; });
    }

    platform::PortBackend* m_previous;
    platform::EventHandle m_hStop = platform::CreateEventObject(false, false);
    RollRing m_ring;
    RollCounters m_counters;
    int m_nBlocks = 0;
};

TEST_F(RollTest, MissedDeadlinesAreSkippedAndFilledNotTakenInABurst) {
    ScriptedPacer pacer;
    TimedPort port(pacer);
    SetPortBackend(&port);
    std::vector<uint8_t> sunk;
    const RollSink sink = [&](std::span<const uint8_t> block) {
        sunk.insert(sunk.end(), block.begin(), block.end());
        return true;
    };
    // 1000/s: a period of 1 ms. The clock jumps 3.5 periods during conversion
    // 5 (the machine busy elsewhere): the deadlines of samples 6 and 7 have
    // passed by more than a period and are not converted; they keep the code
    // of sample 5. Sample 8 is converted half a period late, 9 on time again.
    port.m_stalls[5] = 3'500'000;
    EXPECT_EQ(Roll({1000, 1, 12}, pacer, sink), RollEnd::kLimitReached);
    const int64_t start = 5'000;
    const int64_t ms = 1'000'000;
    EXPECT_EQ(port.m_times, (std::vector<int64_t>{start, start + ms, start + 2 * ms, start + 3 * ms,
                                                  start + 4 * ms, start + 8 * ms + ms / 2,
                                                  start + 8 * ms + ms / 2, start + 9 * ms,
                                                  start + 10 * ms, start + 11 * ms}));
    // The TimedPort answers each conversion with its number.
    EXPECT_EQ(sunk, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 5, 5, 6, 7, 8, 9}));
    EXPECT_EQ(m_counters.gaps.All(), (std::vector<SampleGap>{{6, 2}}));
    EXPECT_EQ(m_counters.gaps.Gaps(), 1u);
    EXPECT_EQ(m_counters.gaps.Missed(), 2u);
    EXPECT_EQ(m_counters.samples.load(), 12u);
}

// Stalls of every length (the clock jumps during a conversion): the next
// deadlines that have passed by more than a period are filled, each later
// sample is converted at its own time (no burst), the filled runs are the
// gaps. 1000/s, 20 samples a block: a stall of 45 periods fills across two
// blocks; one past the limit is cut at it.
TEST_F(RollTest, EveryStallLeavesTheSamplesTimesTrue) {
    struct Case {
        const char* name;
        std::map<std::size_t, int64_t> stalls; // conversion -> ns
        uint64_t limit;
        std::vector<SampleGap> gaps;
    };
    const int64_t ms = 1'000'000;
    const std::vector<Case> cases = {
        {"a stall of two periods: the next one late, not missed", {{3, 2 * ms}}, 10, {}},
        {"just over two periods", {{3, 2 * ms + 1}}, 10, {{4, 1}}},
        {"two stalls", {{2, 2 * ms + 10}, {6, 5 * ms + 10}}, 30, {{3, 1}, {8, 4}}},
        {"across blocks", {{10, 45 * ms + 300}}, 100, {{11, 44}}},
        {"cut at the limit", {{7, 40 * ms + 5}}, 20, {{8, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPacer pacer;
        TimedPort port(pacer);
        port.m_stalls = c.stalls;
        SetPortBackend(&port);
        m_ring.Clear();
        RollCounters counters;
        StopPoll stop(m_hStop);
        std::vector<uint8_t> sunk;
        const RollSink sink = [&](std::span<const uint8_t> block) {
            sunk.insert(sunk.end(), block.begin(), block.end());
            return true;
        };
        EXPECT_EQ(RunRoll({1000, 1, c.limit}, pacer, stop, m_ring, sink, counters, {}),
                  RollEnd::kLimitReached);
        ASSERT_EQ(sunk.size(), c.limit);
        EXPECT_EQ(counters.gaps.All(), c.gaps);
        uint64_t missed = 0;
        for (const SampleGap& gap : c.gaps)
            missed += gap.count;
        EXPECT_EQ(counters.gaps.Missed(), missed);
        EXPECT_EQ(port.m_times.size() + missed, c.limit);
        // Every filled sample holds the last code converted before it; the
        // converted ones count up, so each sample is its own conversion's.
        std::size_t conversion = 0;
        for (uint64_t s = 0; s < c.limit; ++s) {
            const bool filled = std::any_of(c.gaps.begin(), c.gaps.end(), [s](const SampleGap& g) {
                return s >= g.first && s < g.first + g.count;
            });
            if (filled) {
                EXPECT_EQ(sunk[s], static_cast<uint8_t>(conversion - 1)) << s;
            } else {
                EXPECT_EQ(sunk[s], static_cast<uint8_t>(conversion)) << s;
                // No burst: every conversion but a stalled one (which no
                // clock can foresee) within a period after its deadline.
                const int64_t late =
                    port.m_times[conversion] - (5'000 + static_cast<int64_t>(s) * ms);
                if (!c.stalls.contains(conversion)) {
                    EXPECT_GE(late, 0) << s;
                    EXPECT_LE(late, ms) << s;
                }
                ++conversion;
            }
        }
    }
}

// A roll asked to stop in the middle of a long fill: the gap it keeps ends
// with the last sample delivered.
TEST_F(RollTest, AGapCutShortByAStopEndsWithTheLastSampleDelivered) {
    ScriptedPacer pacer;
    TimedPort port(pacer);
    port.m_stalls[3] = 200'000'000; // 200 periods at 1000/s: ten blocks
    SetPortBackend(&port);
    std::size_t delivered = 0;
    const RollSink sink = [&](std::span<const uint8_t> block) {
        delivered += block.size();
        if (delivered >= 60)
            platform::SetEvent(m_hStop);
        return true;
    };
    EXPECT_EQ(Roll({1000, 1, 0}, pacer, sink), RollEnd::kStopped);
    EXPECT_EQ(delivered, 60u);
    EXPECT_EQ(m_counters.gaps.All(), (std::vector<SampleGap>{{4, 56}}));
    EXPECT_EQ(m_counters.gaps.Missed(), 56u);
}

TEST_F(RollTest, DeadlinesAreExactAtRatesThatDoNotDivideASecond) {
    EXPECT_EQ(RollDeadlineOffset(3, 3), 1'000'000'000);
    EXPECT_EQ(RollDeadlineOffset(1, 3), 333'333'333);
    EXPECT_EQ(RollDeadlineOffset(3'000'000'001ull, 3), 1'000'000'000'333'333'333);
}

// Blocks of about 20 ms: at least 20 a second at every rate that has as many
// samples, one sample at a time below.
TEST_F(RollTest, SamplesGoOutInBlocksOfTwentyMilliseconds) {
    struct Case {
        uint32_t rate;
        uint64_t samples;
        std::size_t blockSize;
    };
    for (const Case c :
         {Case{1, 3, 1}, Case{10, 25, 1}, Case{1000, 100, 20}, Case{333'333, 20'000, 6666}}) {
        SCOPED_TRACE(c.rate);
        ScriptedPacer pacer;
        platform::NullPort port;
        SetPortBackend(&port);
        m_ring.Clear();
        m_nBlocks = 0;
        std::vector<std::size_t> sizes;
        const RollSink sink = [&](std::span<const uint8_t> block) {
            sizes.push_back(block.size());
            return true;
        };
        EXPECT_EQ(Roll({c.rate, 1, c.samples}, pacer, sink), RollEnd::kLimitReached);
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.front(), c.blockSize);
        EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}), c.samples);
        EXPECT_EQ(m_ring.Total(), c.samples);
        EXPECT_EQ(m_nBlocks, static_cast<int>(sizes.size()));
    }
}

TEST_F(RollTest, ASinkThatRefusesEndsTheRoll) {
    ScriptedPacer pacer;
    platform::NullPort port;
    SetPortBackend(&port);
    int taken = 0;
    EXPECT_EQ(Roll({1000, 1, 0}, pacer, [&](std::span<const uint8_t>) { return ++taken < 3; }),
              RollEnd::kSinkRefused);
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(m_counters.samples.load(), 60u);
}

// A ppdev port that goes away in the middle (a card unplugged): the first
// failed request ends the roll. Every sample read before it is delivered, the
// failed conversion's code (the zero a failed read answers) is not, and the
// failure is taken from the port: it is the roll's, not a later sweep's.
// Gone at the very first read, within a block, at a block's end (20 samples
// a block at 1000/s) and after a few thousand.
TEST_F(RollTest, AFailedPortRequestEndsTheRollAfterTheLastGoodSample) {
    for (const long long good : {0LL, 37LL, 40LL, 3000LL}) {
        SCOPED_TRACE(good);
        const auto device = std::make_shared<FakePpdevDevice>();
        device->reads[platform::PpdevRequest::kReadData] = 0x5A;
        platform::PpdevOpenResult opened = platform::OpenPpdevPort("/dev/parport0", FakeIo(device));
        ASSERT_TRUE(opened.port) << opened.refusal;
        SetPortBackend(opened.port.get());
        device->readsBeforeGone = good;

        ScriptedPacer pacer;
        StopPoll stop(m_hStop, opened.port.get());
        RollRing ring;
        RollCounters counters;
        std::vector<uint8_t> sunk;
        const RollSink sink = [&](std::span<const uint8_t> block) {
            sunk.insert(sunk.end(), block.begin(), block.end());
            return true;
        };
        EXPECT_EQ(RunRoll({1000, 1, 10'000}, pacer, stop, ring, sink, counters, {}),
                  RollEnd::kPortFailed);
        EXPECT_EQ(sunk, std::vector<uint8_t>(static_cast<std::size_t>(good), 0x5A));
        EXPECT_EQ(counters.samples.load(), static_cast<uint64_t>(good));
        EXPECT_EQ(ring.Total(), static_cast<uint64_t>(good));
        EXPECT_EQ(stop.PortFailure(), "/dev/parport0: PPRDATA failed (No such device)");
        EXPECT_EQ(opened.port->TakeFailure(), "");
        SetPortBackend(m_previous);
    }
}

// The calibrator at 10,000/s on the virtual clock: 10 samples a period, the
// clock two seconds on, nothing late.
TEST_F(RollTest, TheCalibratorRollsAtTheChosenRateOnTheVirtualClock) {
    auto clock = std::make_shared<platform::VirtualBusClock>();
    auto converter = platform::CreateCalibratedConverter(clock);
    SetPortBackend(converter.get());
    platform::VirtualPacer pacer(clock);
    EXPECT_EQ(Roll({10'000, 1, 20'000}, pacer), RollEnd::kLimitReached);
    EXPECT_EQ(m_counters.gaps.Missed(), 0u);
    EXPECT_NEAR(static_cast<double>(clock->Elapsed()), 19'999 * 100'000.0, 1e4);
    std::vector<uint8_t> codes(20'000);
    ASSERT_EQ(m_ring.CopyNewest(codes), 20'000u);
    int rising = 0;
    for (std::size_t i = 1; i < codes.size(); ++i)
        rising += codes[i - 1] < 108 && codes[i] >= 108;
    EXPECT_NEAR(rising, 2000, 1);
}

// The 1 kHz calibrator at 10,000/s for 0.2 s with a stall of 15.8 ms: the
// 157 deadlines it passes by more than a period keep the last good code, and
// every other sample is the one an undisturbed roll takes at its time, so the
// calibrator's edges after the gap fall where they should and the gap
// itself holds no edge.
TEST_F(RollTest, AStallOnTheCalibratorLeavesTheTimesTrueAndNoFalseEdge) {
    const auto roll = [this](uint64_t stallAtRead) {
        auto clock = std::make_shared<platform::VirtualBusClock>();
        auto converter = platform::CreateCalibratedConverter(clock);
        StallingPort port(*converter, *clock);
        port.StallAtRead(stallAtRead, 15'800'000);
        SetPortBackend(&port);
        platform::VirtualPacer pacer(clock);
        m_ring.Clear();
        m_counters.gaps.Clear();
        EXPECT_EQ(Roll({10'000, 1, 2'000}, pacer), RollEnd::kLimitReached);
        std::vector<uint8_t> codes(2'000);
        EXPECT_EQ(m_ring.CopyNewest(codes), 2'000u);
        SetPortBackend(m_previous);
        return codes;
    };
    const std::vector<uint8_t> undisturbed = roll(~uint64_t{0});
    EXPECT_EQ(m_counters.gaps.Missed(), 0u);
    const std::vector<uint8_t> stalled = roll(500);
    ASSERT_EQ(m_counters.gaps.Gaps(), 1u);
    const SampleGap gap = m_counters.gaps.All().front();
    EXPECT_EQ(gap.count, 157u);
    EXPECT_EQ(m_counters.gaps.Missed(), 157u);
    const uint64_t stalledSample = gap.first - 1; // converted 15.8 ms late
    for (uint64_t s = 0; s < stalled.size(); ++s) {
        if (s == stalledSample)
            continue;
        if (s >= gap.first && s < gap.first + gap.count)
            EXPECT_EQ(stalled[s], stalled[stalledSample]) << s;
        else
            EXPECT_NEAR(stalled[s], undisturbed[s], 3) << s; // the calibrator's noise
    }
}

// At the converter's fastest rate every conversion is due as the one before
// ends, so the roll goes through its loop of on-time conversions; a stall in
// the middle of a block still makes exactly one gap of the deadlines it
// passed, and the roll keeps its length.
TEST_F(RollTest, AStallAtTheFastestRateIsCountedAsAtAnyOther) {
    constexpr uint32_t kFastest = 333'333;
    auto clock = std::make_shared<platform::VirtualBusClock>();
    auto converter = platform::CreateCalibratedConverter(clock);
    StallingPort port(*converter, *clock);
    port.StallAtRead(10'000, 15'800'000); // within the second block of 6,666
    SetPortBackend(&port);
    platform::VirtualPacer pacer(clock);
    EXPECT_EQ(Roll({kFastest, 1, 30'000}, pacer), RollEnd::kLimitReached);
    SetPortBackend(m_previous);
    ASSERT_EQ(m_counters.gaps.Gaps(), 1u);
    const SampleGap gap = m_counters.gaps.All().front();
    EXPECT_EQ(gap.first, 10'001u); // the stalled conversion is the last before it
    // The next deadline is met 15.8 ms late: 15.8 ms / 3000.003 ns periods.
    EXPECT_EQ(gap.count, uint64_t{15'800'000} * kFastest / 1'000'000'000u);
    EXPECT_EQ(m_counters.samples.load(), 30'000u);
}

TEST(RollRingTest, KeepsTheNewestMillionAcrossTheWrap) {
    RollRing ring;
    std::vector<uint8_t> block(300'001);
    uint64_t appended = 0;
    for (int b = 0; b < 5; ++b) {
        for (auto& code : block)
            code = static_cast<uint8_t>(appended++ % 251);
        ring.Append(block);
    }
    std::vector<uint8_t> out(RollRing::kCapacity + 10, 0);
    uint64_t total = 0;
    ASSERT_EQ(ring.CopyNewest(out, &total), RollRing::kCapacity);
    EXPECT_EQ(total, appended);
    for (std::size_t i = 0; i < RollRing::kCapacity; i += 9973)
        ASSERT_EQ(out[10 + i], (appended - RollRing::kCapacity + i) % 251) << i;
    EXPECT_EQ(out.back(), (appended - 1) % 251);
}

TEST(RollCaptureTest, StopsPromptlyAndEverySampleReachedRingAndSink) {
    CScopeDoc doc;
    auto clock = std::make_shared<platform::VirtualBusClock>();
    auto converter = platform::CreateCalibratedConverter(clock);
    platform::PortBackend* previous = GetPortBackend();
    SetPortBackend(converter.get());
    std::atomic<uint64_t> sunk{0};
    std::atomic<int> ended{0};
    RollCapture::Callbacks callbacks;
    callbacks.sink = [&](std::span<const uint8_t> block) {
        sunk += block.size();
        return true;
    };
    callbacks.onEnd = [&](RollEnd) { ++ended; };
    {
        RollCapture roll(doc, std::make_shared<platform::VirtualPacer>(clock), {1, 1, 0},
                         std::move(callbacks));
        while (roll.Samples() < 50)
            std::this_thread::yield();
        roll.Stop();
        EXPECT_EQ(roll.End(), RollEnd::kStopped);
        EXPECT_EQ(roll.Ring().Total(), roll.Samples());
        EXPECT_EQ(sunk.load(), roll.Samples());
        EXPECT_EQ(ended.load(), 1);
    }
    SetPortBackend(previous);
}

} // namespace
