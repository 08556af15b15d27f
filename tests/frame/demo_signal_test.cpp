/*
 * Pins the sample bytes of the demo signal: the waveforms that fill a sweep and the two steps that
 * animate an existing one. Samples are single bytes and most of the arithmetic wraps modulo 256,
 * while the random walk is held in range instead. Random numbers come in through a function
 * argument, so a test can replace them with a fixed sequence.
 */
#include "frame/demo_signal.h"

#include <array>
#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Allocates one byte more than the sweep and checks that this guard byte keeps its value, so each
// waveform test also tests the upper bound of the write.
std::vector<uint8_t> Fill(DemoWaveform k, uint32_t count,
                          const std::function<int()>& rnd = LibraryRand) {
    std::vector<uint8_t> samples(count + 1, 0xAA);
    FillDemoWaveform(samples.data(), count, k, rnd);
    EXPECT_EQ(samples[count], 0xAA) << "wrote past the sweep";
    return samples;
}

TEST(DemoWaveform, RampRepeatsEvery256Samples) {
    const auto samples = Fill(DemoWaveform::Ramp, 600);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[255], 255);
    EXPECT_EQ(samples[256], 0);
    EXPECT_EQ(samples[300], 44);
}

TEST(DemoWaveform, LargeSineWrapsNegativeValues) {
    const auto samples = Fill(DemoWaveform::LargeSine, 300);
    EXPECT_EQ(samples[0], 0);
    // The sine's argument is the index / 50: 236 * sin(2) is 214.6, cut to 214. At index 200 the
    // cut value -178 is stored as 256 - 178 = 78.
    EXPECT_EQ(samples[100], 214);
    EXPECT_EQ(samples[200], 78); // trunc(236 sin 4) = -178
}

TEST(DemoWaveform, TwoSinesSubtractTheTruncatedParts) {
    const auto samples = Fill(DemoWaveform::TwoSines, 400);
    for (uint32_t i : {0u, 17u, 58u, 100u, 333u}) {
        const double x = i;
        // The two terms are cut to integers separately, and that can change the result. At index
        // 58 they are 194.3 and 19.9, giving 194 - 19 = 175, whereas cutting the difference of
        // 174.5 would give 174.
        const int expected = static_cast<int>(127 + 80 * std::sin(x / 58)) -
                             static_cast<int>(-20 * std::sin(x / 12));
        EXPECT_EQ(samples[i], expected & 0xFF) << i;
    }
    EXPECT_EQ(samples[0], 127);
}

TEST(DemoWaveform, RandomWalkStepsAndClamps) {
    // Steps: +40-0, then up past 255 (-> 235), then below 0 (-> 20).
    std::deque<int> draws{40, 0,  49, 0,  49, 0,  49, 0,  49, 0,  49, 0,
                          0,  49, 0,  49, 0,  49, 0,  49, 0,  49, 0,  49};
    // A sample uses two draws, the first added and the second subtracted, so the 24 values just
    // cover 12 samples. More draws would read from an empty deque.
    auto rnd = [&draws] {
        const int value = draws.front();
        draws.pop_front();
        return value;
    };
    const auto samples = Fill(DemoWaveform::RandomWalk, 12, rnd);
    // The walk starts from 0. From 236 a step of +49 would reach 285, so it is set to 235; from 39
    // a step of -49 would reach -10, so it is set to 20.
    const std::array<int, 12> expected{40, 89, 138, 187, 236, 235, 186, 137, 88, 39, 20, 20};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(samples[i], expected[i]) << i;
}

// With a count of 0 the buffer consists of the guard byte alone, and the check inside Fill is the
// whole test.
TEST(DemoWaveform, EmptySweepWritesNothing) {
    Fill(DemoWaveform::Ramp, 0);
    Fill(DemoWaveform::RandomWalk, 0);
}

TEST(DemoAnimation, ScrollingTickAddsTheLowByteOfTheIndex) {
    std::vector<uint8_t> samples(700);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> before = samples;
    // The buffer holds 700 samples but the sweep ends at 600, so the last 100 show whether the
    // step stays inside. Index 300 gains 300 - 256 = 44.
    ScrollDemoStep(samples.data(), 600);
    for (std::size_t i = 0; i < 600; ++i)
        EXPECT_EQ(samples[i], static_cast<uint8_t>(before[i] + i % 256)) << i;
    for (std::size_t i = 600; i < samples.size(); ++i)
        EXPECT_EQ(samples[i], before[i]) << "beyond the sweep " << i;
}

TEST(DemoAnimation, DriftingTickMovesEverySampleModulo256) {
    std::vector<uint8_t> samples{0, 1, 128, 255};
    // Stepping down takes 0 to 255, and the two steps up afterwards take 255 through 0 to 1, so
    // both directions cross the wrap.
    DriftDemoStep(samples.data(), 4, -1);
    EXPECT_EQ(samples, (std::vector<uint8_t>{255, 0, 127, 254}));
    DriftDemoStep(samples.data(), 4, +1);
    DriftDemoStep(samples.data(), 4, +1);
    EXPECT_EQ(samples, (std::vector<uint8_t>{1, 2, 129, 0}));
}

} // namespace
