// The trigger's hysteresis, position and defaults on the simulated converter:
// the capture thread's search and the view's alignment together.
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/sweep.h"
#include "acquisition/sweep_settings.h"
#include "display/trace.h"
#include "platform/event.h"
#include "support/test_signals.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using testsignals::Conversion;
using testsignals::NoisyTriangle;
using testsignals::TestConverter;

// A slow triangle between codes 60 and 200 with noise of +-3 codes; a
// conversion at one wait cycle takes three bus cycles, so a period is 1200
// conversions and an edge rises 0.23 codes per conversion.
constexpr int kNoise = 3;
constexpr int32_t kLevel = 130;
constexpr uint32_t kSweep = 1700; // each search begins at another phase
constexpr int kSweeps = 1000;

SweepSettings SlowEdgeSettings(double hysteresis) {
    SweepSettings settings;
    settings.nTriggerMode = 1;
    settings.nTriggerSlope = 1;
    settings.nTriggerLevel = kLevel;
    settings.fYCorrection = 1.0f;
    settings.nSampleCount = kSweep;
    settings.nWaitCycles = 1;
    settings.robustness.hysteresisCodes = hysteresis;
    return settings;
}

// A noise crossing: where the clean signal falls, or lies farther from the
// level than the noise can carry a code.
bool OnNoise(const Conversion& c) {
    return !c.rising || std::abs(c.clean - kLevel) > kNoise + 1;
}

struct Alignments {
    int searchOnNoise = 0; // sweeps whose search fired on a noise crossing
    int viewOnNoise = 0;   // sweeps the view lined up on one
    int viewFound = 0;     // sweeps the view found a crossing in at all
};

Alignments RunSlowEdgeSweeps(double hysteresis) {
    TestConverter converter = TestConverter::With(
        std::make_unique<NoisyTriangle>(60.0, 200.0, 3 * 1200 * 1000, kNoise, 2026));
    platform::PortBackend* previous = GetPortBackend();
    SetPortBackend(converter.port.get());
    platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
    StopPoll stop(stopEvent);
    const SweepSettings settings = SlowEdgeSettings(hysteresis);
    const TriggerSettings trigger{1, 1, kLevel, 1.0f, hysteresis, 0};
    std::vector<uint8_t> buffer(kSweep + kTriggerLookAhead, 0);
    TriggerHistory history;
    Alignments result;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        converter.input->Forget();
        EXPECT_TRUE(SearchAndCapture(buffer.data(), settings, stop, nullptr, nullptr, &history));
        const std::vector<Conversion>& taken = converter.input->Conversions();
        const std::size_t first = taken.size() - kSweep;
        // The conversion that fired is the last of the search, before the sweep.
        const bool fired = first < 3 * kSweep;
        if (fired && OnNoise(taken[first - 1]))
            ++result.searchOnNoise;
        const uint32_t start = FindTriggerStart(buffer, kSweep, trigger);
        if (start == 1)
            continue; // no crossing in the sweep
        ++result.viewFound;
        result.viewOnNoise += OnNoise(taken[first + start]);
    }
    SetPortBackend(previous);
    return result;
}

} // namespace

TEST(SteadyTrigger, HysteresisAsWideAsTheNoiseNeverAlignsOnIt) {
    const Alignments steady = RunSlowEdgeSweeps(2.0 * kNoise + 1.0);
    EXPECT_EQ(steady.searchOnNoise, 0);
    EXPECT_EQ(steady.viewOnNoise, 0);
    EXPECT_GT(steady.viewFound, kSweeps / 2);
    // The same signal without it: the plain crossing falls for the noise,
    // so the check above can fail.
    const Alignments plain = RunSlowEdgeSweeps(0.0);
    EXPECT_GT(plain.searchOnNoise, 0);
    EXPECT_GT(plain.viewOnNoise, 0);
}

// With the trigger settings at their defaults the sweep is the plain one
// access for access: a document's defaults copy as the plain trigger, and a
// sweep taken with them reads what the search-settle-convert loop reads, on
// the same clock ticks.
TEST(SteadyTrigger, DefaultsTakeThePlainSweepByteForByte) {
    CScopeDoc doc;
    const SweepSettings settings = CopySweepSettings(doc);
    EXPECT_TRUE(settings.robustness.IsPlain());

    const auto run = [&](bool reference) {
        TestConverter converter = TestConverter::With(
            std::make_unique<NoisyTriangle>(60.0, 200.0, 3 * 700 * 1000, kNoise, 7));
        platform::PortBackend* previous = GetPortBackend();
        SetPortBackend(converter.port.get());
        std::vector<uint8_t> samples(settings.nSampleCount, 0);
        if (reference) {
            // The loop as the capture thread has always run it.
            const uint16_t W = settings.nWaitCycles;
            const double T = settings.nTriggerLevel / static_cast<double>(settings.fYCorrection);
            uint32_t prev = 10000;
            SettleStrobe(W);
            for (uint32_t k = 0; k < 3 * settings.nSampleCount; ++k) {
                for (uint16_t i = 0; i < W; ++i)
                    PortOut(kControlPort, 0xFE);
                const uint32_t cur = PortIn(kDataPort);
                if (prev <= T && (cur >= T || prev >= T))
                    break;
                PortOut(kControlPort, 0xFF);
                prev = cur;
            }
            SettleStrobe(W);
            for (uint8_t& s : samples)
                s = ConvertSample(W);
        } else {
            platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
            StopPoll stop(stopEvent);
            TriggerHistory history;
            EXPECT_TRUE(
                SearchAndCapture(samples.data(), settings, stop, nullptr, nullptr, &history));
        }
        SetPortBackend(previous);
        return std::make_pair(samples, converter.clock->Elapsed());
    };
    EXPECT_EQ(run(false), run(true));
}

// The view finds the crossing at the position's samples and starts that
// many before it; at 0 % it is the plain alignment.
TEST(SteadyTrigger, PositionStartsTheTraceBeforeTheCrossing) {
    std::vector<uint8_t> buffer(40 + kTriggerLookAhead, 0);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<uint8_t>(i % 10 * 10); // rises through 45 at every 50
    TriggerSettings trigger{1, 1, 45, 1.0f};
    EXPECT_EQ(FindTriggerStart(buffer, 40, trigger), 5u);
    trigger.preTrigger = 10; // the capture put the firing conversion at 9
    EXPECT_EQ(FindTriggerStart(buffer, 40, trigger), 5u) << "crossing at 15, 10 before it";
    trigger.preTrigger = 16;
    EXPECT_EQ(FindTriggerStart(buffer, 40, trigger), 0u) << "crossing at 15, not 16 before it";
    trigger.preTrigger = 17;
    EXPECT_EQ(FindTriggerStart(buffer, 40, trigger), 8u) << "crossing at 25";
    trigger.preTrigger = 7;
    EXPECT_EQ(FindTriggerStart(buffer, 40, trigger), 8u) << "crossing at 15";
}
