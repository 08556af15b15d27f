// The roll's kinds of sample beside Normal: peak detect (the lowest and
// highest code of every conversion between two deadlines) and high
// resolution (the mean of k conversions at each deadline), on the simulated
// converter's virtual clock or a clock that moves only where a test says.

#include "acquisition/port.h"
#include "acquisition/roll.h"
#include "acquisition/scope_doc.h"
#include "platform/analog_input.h"
#include "platform/simulated_converter.h"

#include "stalling_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Volts in the middle of a code's interval, so rounding never moves it.
double VoltsOfCode(int code) {
    return (code + 0.5) * 5.0 / 256.0;
}

// A steady code, and another for as long as one conversion takes (three bus
// cycles at W = 1) from a given time: whatever converts without a pause sees
// it exactly once, a conversion now and then most likely never.
class GlitchAtTime final : public platform::AnalogInput {
  public:
    GlitchAtTime(int base, int glitch, int64_t atNs) : m_base(base), m_glitch(glitch), m_at(atNs) {}
    double VoltsAt(int64_t ns) override {
        if (!m_bDone && ns >= m_at && ns < m_at + 3 * platform::kBusCycleNs) {
            m_bDone = true;
            return VoltsOfCode(m_glitch);
        }
        return VoltsOfCode(m_base);
    }
    bool AckAt(int64_t) const override { return false; }

  private:
    int m_base, m_glitch;
    int64_t m_at;
    bool m_bDone = false;
};

// A clock that moves only when the roll waits.
class ScriptedPacer final : public platform::Pacer {
  public:
    int64_t NowNs() override { return m_nNow; }
    void WaitUntil(int64_t deadline) override { m_nNow = std::max(m_nNow, deadline); }
    int64_t m_nNow = 5'000;
};

// Answers each conversion with its number: 0, 1, 2, ...
class CountingPort final : public platform::PortBackend {
  public:
    uint8_t In(uint16_t) override { return static_cast<uint8_t>(m_nReads++); }
    void Out(uint16_t, uint8_t) override {}
    uint32_t m_nReads = 0;
};

class RollKindsTest : public ::testing::Test {
  protected:
    RollKindsTest() : m_previous(GetPortBackend()) {}
    ~RollKindsTest() override { SetPortBackend(m_previous); }

    // Rolls on the port given; the sink's bytes.
    std::vector<uint8_t> Roll(const RollSettings& settings, platform::Pacer& pacer) {
        std::vector<uint8_t> sunk;
        StopPoll stop(m_hStop);
        const RollSink sink = [&](std::span<const uint8_t> block) {
            sunk.insert(sunk.end(), block.begin(), block.end());
            return true;
        };
        EXPECT_EQ(RunRoll(settings, pacer, stop, m_ring, sink, m_counters, {}, &m_wide),
                  RollEnd::kLimitReached);
        return sunk;
    }
    std::vector<uint8_t> Newest(const RollRing& ring) const {
        std::vector<uint8_t> out(ring.Total() * ring.BytesPerSample());
        ring.CopyNewest(out);
        return out;
    }

    platform::PortBackend* m_previous;
    platform::EventHandle m_hStop = platform::CreateEventObject(false, false);
    RollRing m_ring;
    RollRing m_wide{2};
    RollCounters m_counters;
};

// At the slowest rates a Normal roll converts once a second or so and misses
// a glitch one conversion long between its deadlines; peak detect converts
// all the time between them and keeps the glitch as the low or the high of
// the sample whose interval holds it. The others are the steady code alone.
TEST_F(RollKindsTest, PeakDetectKeepsAOneConversionGlitchAtTheSlowestRates) {
    struct Case {
        uint32_t rate;
        int glitch;
    };
    constexpr int kBase = 40;
    for (const Case c : {Case{1, 230}, Case{2, 3}, Case{5, 230}, Case{20, 3}}) {
        SCOPED_TRACE(c.rate);
        for (const RollKind kind : {RollKind::kNormal, RollKind::kPeak}) {
            auto clock = std::make_shared<platform::VirtualBusClock>();
            // Inside the second sample's interval, well clear of its deadline.
            const int64_t at = RollDeadlineOffset(1, c.rate) * 8 / 5 + 1'234;
            platform::SimulatedConverter converter(
                clock, std::make_unique<GlitchAtTime>(kBase, c.glitch, at));
            SetPortBackend(&converter);
            platform::VirtualPacer pacer(clock);
            m_ring.Clear();
            m_wide.Clear();
            RollSettings settings{c.rate, 1, 3};
            settings.kind = kind;
            const std::vector<uint8_t> sunk = Roll(settings, pacer);
            const std::vector<uint8_t> codes = Newest(m_ring);
            ASSERT_EQ(codes.size(), 3u);
            if (kind == RollKind::kNormal) {
                EXPECT_EQ(codes, std::vector<uint8_t>(3, kBase));
                EXPECT_EQ(m_wide.Total(), 0u); // a Normal roll has no wide samples
                continue;
            }
            const uint8_t low = static_cast<uint8_t>(std::min(kBase, c.glitch));
            const uint8_t high = static_cast<uint8_t>(std::max(kBase, c.glitch));
            const std::vector<uint8_t> pairs = {kBase, kBase, low, high, kBase, kBase};
            EXPECT_EQ(sunk, pairs);
            EXPECT_EQ(Newest(m_wide), pairs);
            EXPECT_EQ(codes[1], (low + high) / 2);
            EXPECT_EQ(m_counters.gaps.Missed(), 0u);
        }
    }
}

// High resolution: k conversions back to back at each deadline, their mean
// in 256ths of a code as a 16-bit sample, and the mean rounded as the code.
// The port answers conversion n with n, so sample j is the mean of
// 4j .. 4j+3: 4j + 1.5, off the 8-bit grid.
TEST_F(RollKindsTest, HighResolutionIsTheMeanOfKConversionsAtEachDeadline) {
    ScriptedPacer pacer;
    CountingPort port;
    SetPortBackend(&port);
    RollSettings settings{1000, 1, 30};
    settings.kind = RollKind::kHighRes;
    settings.conversionsPerSample = 4;
    const std::vector<uint8_t> sunk = Roll(settings, pacer);
    ASSERT_EQ(sunk.size(), 60u);
    EXPECT_EQ(port.m_nReads, 120u);
    const std::vector<uint8_t> codes = Newest(m_ring);
    for (uint32_t j = 0; j < 30; ++j) {
        const auto sample = static_cast<uint16_t>(sunk[2 * j] | (sunk[2 * j + 1] << 8));
        EXPECT_EQ(static_cast<int16_t>(sample), static_cast<int>((4 * j + 1.5) * 256) - 32768);
        EXPECT_EQ(HighResCode(sample), 4 * j + 1.5f) << j;
        EXPECT_EQ(codes[j], 4 * j + 2) << j;
    }
    EXPECT_EQ(Newest(m_wide), sunk);
    EXPECT_EQ(RollCodes(RollKind::kHighRes, sunk), codes);
}

// A Normal roll is what it always was: one conversion at each deadline (the
// first after the settling run), its code, one byte a sample, whatever the
// wider kinds' settings say.
TEST_F(RollKindsTest, ANormalRollIsOneConversionAtEachDeadline) {
    constexpr uint32_t kRate = 10'000;
    constexpr uint64_t kSamples = 2'000;
    const auto expected = [] {
        auto clock = std::make_shared<platform::VirtualBusClock>();
        auto converter = platform::CreateCalibratedConverter(clock);
        platform::PortBackend* previous = GetPortBackend();
        SetPortBackend(converter.get());
        SettleStrobe(1);
        const int64_t start = clock->Elapsed();
        std::vector<uint8_t> codes;
        for (uint64_t k = 0; k < kSamples; ++k) {
            const int64_t deadline = start + RollDeadlineOffset(k, kRate);
            if (deadline - clock->Elapsed() >= platform::kBusCycleNs) {
                clock->AdvanceTo(deadline);
                converter->Resume();
            }
            clock->AdvanceTo(deadline);
            codes.push_back(ConvertSample(1));
        }
        SetPortBackend(previous);
        return codes;
    }();
    for (const uint32_t k : {1u, 16u, 64u}) {
        auto clock = std::make_shared<platform::VirtualBusClock>();
        auto converter = platform::CreateCalibratedConverter(clock);
        SetPortBackend(converter.get());
        platform::VirtualPacer pacer(clock);
        m_ring.Clear();
        RollSettings settings{kRate, 1, kSamples};
        settings.conversionsPerSample = k;
        EXPECT_EQ(Roll(settings, pacer), expected) << k;
        EXPECT_EQ(Newest(m_ring), expected) << k;
        EXPECT_EQ(m_wide.Total(), 0u);
    }
}

// A stall of 15.8 ms in a peak-detect roll at 1000/s: the deadlines it passed
// by more than a period are one gap, filled with the last good pair, and the
// roll keeps its length, as a Normal roll does.
TEST_F(RollKindsTest, AStallInAPeakRollIsAGapFilledWithTheLastPair) {
    auto clock = std::make_shared<platform::VirtualBusClock>();
    auto converter = platform::CreateCalibratedConverter(clock);
    StallingPort port(*converter, *clock);
    port.StallAtRead(5'000, 15'800'000); // within sample 15: a third of a ms a sample
    SetPortBackend(&port);
    platform::VirtualPacer pacer(clock);
    RollSettings settings{1000, 1, 100};
    settings.kind = RollKind::kPeak;
    const std::vector<uint8_t> pairs = Roll(settings, pacer);
    ASSERT_EQ(pairs.size(), 200u);
    ASSERT_EQ(m_counters.gaps.Gaps(), 1u);
    const SampleGap gap = m_counters.gaps.All().front();
    EXPECT_GE(gap.count, 14u);
    EXPECT_LE(gap.count, 15u);
    for (uint64_t s = gap.first; s < gap.first + gap.count; ++s) {
        EXPECT_EQ(pairs[2 * s], pairs[2 * (gap.first - 1)]) << s;
        EXPECT_EQ(pairs[2 * s + 1], pairs[2 * (gap.first - 1) + 1]) << s;
    }
    // The calibrator's square wave: each full millisecond spans both levels.
    EXPECT_LT(pairs[2 * 50], 60);
    EXPECT_GT(pairs[2 * 50 + 1], 150);
}

TEST(RollRingTest, KeepsTwoByteSamplesWholeAcrossTheWrap) {
    RollRing ring(2);
    std::vector<uint8_t> block(2 * 300'001);
    uint64_t appended = 0;
    for (int b = 0; b < 4; ++b) {
        for (std::size_t i = 0; i < block.size(); i += 2, ++appended) {
            block[i] = static_cast<uint8_t>(appended % 251);
            block[i + 1] = static_cast<uint8_t>(appended % 241);
        }
        ring.Append(block);
    }
    EXPECT_EQ(ring.Total(), appended);
    std::vector<uint8_t> out(2 * (RollRing::kCapacity + 3), 0);
    ASSERT_EQ(ring.CopyNewest(out), RollRing::kCapacity);
    for (std::size_t i = 0; i < RollRing::kCapacity; i += 9973) {
        const uint64_t n = appended - RollRing::kCapacity + i;
        ASSERT_EQ(out[2 * (3 + i)], n % 251) << i;
        ASSERT_EQ(out[2 * (3 + i) + 1], n % 241) << i;
    }
}

// A peak roll at 1/s spends a second of conversions on each sample: it still
// stops at once, and its two rings hold the same samples.
TEST(RollCaptureKindsTest, APeakRollStopsPromptlyWithBothRingsAlike) {
    CScopeDoc doc;
    auto clock = std::make_shared<platform::VirtualBusClock>();
    auto converter = platform::CreateCalibratedConverter(clock);
    platform::PortBackend* previous = GetPortBackend();
    SetPortBackend(converter.get());
    RollSettings settings{1, 1, 0};
    settings.kind = RollKind::kPeak;
    {
        RollCapture roll(doc, std::make_shared<platform::VirtualPacer>(clock), settings, {});
        ASSERT_NE(roll.WideRing(), nullptr);
        while (roll.Samples() < 2)
            std::this_thread::yield();
        roll.Stop();
        EXPECT_EQ(roll.End(), RollEnd::kStopped);
        EXPECT_EQ(roll.Ring().Total(), roll.Samples());
        EXPECT_EQ(roll.WideRing()->Total(), roll.Samples());
        std::vector<uint8_t> pairs(2);
        roll.WideRing()->CopyNewest(pairs);
        // A second of the calibrator holds both of its levels.
        EXPECT_LT(pairs[0], 60);
        EXPECT_GT(pairs[1], 150);
    }
    SetPortBackend(previous);
}

} // namespace

namespace {

// The simulated converter forwarded, keeping the time of each read.
class TimingPort final : public platform::PortBackend {
  public:
    TimingPort(platform::PortBackend& inner, const platform::VirtualBusClock& clock)
        : m_inner(inner), m_clock(clock) {}
    uint8_t In(uint16_t address) override {
        m_reads.push_back(m_clock.Elapsed());
        return m_inner.In(address);
    }
    void Out(uint16_t address, uint8_t value) override { m_inner.Out(address, value); }
    void Resume() override { m_inner.Resume(); }
    std::vector<int64_t> m_reads;

  private:
    platform::PortBackend& m_inner;
    const platform::VirtualBusClock& m_clock;
};

} // namespace

// A Normal roll on the virtual clock converts each sample at its deadline,
// or as the conversion before it ends where that is later (the fastest
// rates): the reads fall exactly where that model puts them, at rates whose
// period is a whole number of nanoseconds and at rates whose remainder
// carries over, so no deadline of the on-time runs is a nanosecond off.
TEST(RollTimesTest, EachConversionIsAtItsDeadlineOrAsThePreviousEnds) {
    constexpr uint64_t kSamples = 20'000;
    constexpr int64_t kConversionNs = 3 * platform::kBusCycleNs; // W = 1
    for (const uint32_t rate : {333'333u, 300'007u, 250'000u, 7'919u}) {
        SCOPED_TRACE(rate);
        auto clock = std::make_shared<platform::VirtualBusClock>();
        auto converter = platform::CreateCalibratedConverter(clock);
        TimingPort port(*converter, *clock);
        platform::PortBackend* previous = GetPortBackend();
        SetPortBackend(&port);
        platform::VirtualPacer pacer(clock);
        platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
        StopPoll stop(stopEvent);
        RollRing ring;
        RollCounters counters;
        const int64_t start = clock->Elapsed() + platform::kBusCycleNs; // after the settling write
        EXPECT_EQ(RunRoll({rate, 1, kSamples}, pacer, stop, ring, {}, counters, {}),
                  RollEnd::kLimitReached);
        SetPortBackend(previous);
        EXPECT_EQ(counters.gaps.Missed(), 0u);
        ASSERT_EQ(port.m_reads.size(), kSamples);
        int64_t free = start; // when the port is free for the next conversion
        for (uint64_t k = 0; k < kSamples; ++k) {
            const int64_t at = std::max(free, start + RollDeadlineOffset(k, rate));
            // The read follows the strobe write.
            ASSERT_EQ(port.m_reads[k], at + platform::kBusCycleNs) << k;
            free = at + kConversionNs;
        }
    }
}
