/*
 * Computes the demo samples as bytes, from formulas in the sample index or from a bounded random
 * walk, and animates them in place. The two step functions add to what the buffer already holds,
 * so it must be filled first, and repeated calls accumulate.
 */
#include "frame/demo_signal.h"

#include <cmath>
#include <cstdlib>

namespace {

// The stored byte is the low 8 bits of the truncated value.
uint8_t LowByte(double value) {
    // Goes through a signed integer because converting a negative double straight to uint8_t is
    // undefined. Values outside 0..255 wrap: -1 becomes 255 and -236 becomes 20.
    return static_cast<uint8_t>(static_cast<int64_t>(std::trunc(value)) & 0xFF);
}

// Each sine is truncated before the subtraction. The result stays within 27..227, so nothing
// wraps; i = 0 gives 127.
uint8_t TwoSines(uint32_t i) {
    const double x = static_cast<double>(i);
    const auto slow = static_cast<int64_t>(127.0 + 80.0 * std::sin(x * 0.017241379310344827));
    const auto fast = static_cast<int64_t>(-20.0 * std::sin(x * 0.08333333333333333));
    return static_cast<uint8_t>((slow - fast) & 0xFF);
}

} // namespace

int LibraryRand() {
    return std::rand();
}

void FillDemoWaveform(uint8_t* samples, uint32_t count, DemoWaveform k,
                      const std::function<int()>& rnd) {
    int walk = 0;
    for (uint32_t i = 0; i < count; ++i) {
        switch (k) {
        case DemoWaveform::Ramp:
            samples[i] = static_cast<uint8_t>(i & 0xFF);
            break;
        case DemoWaveform::TwoSines:
            samples[i] = TwoSines(i);
            break;
        case DemoWaveform::LargeSine:
            samples[i] = LowByte(236.0 * std::sin(0.02 * static_cast<double>(i)));
            break;
        case DemoWaveform::RandomWalk:
            // Two draws per sample make a step of -49..49 for a non-negative rnd. Past either end
            // the walk is put back 20 inside: 250 + 30 - 10 = 270 becomes 235.
            walk += rnd() % 50;
            walk -= rnd() % 50;
            if (walk > 255)
                walk = 235;
            else if (walk < 0)
                walk = 20;
            samples[i] = static_cast<uint8_t>(walk);
            break;
        }
    }
}

// Samples whose index is a multiple of 256 stand still. A ramp's sample 3 goes 3, 6, 9 over two
// steps.
void ScrollDemoStep(uint8_t* samples, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = static_cast<uint8_t>(samples[i] + (i & 0xFF));
}

// Wraps both ways: 1 with a delta of -3 becomes 254.
void DriftDemoStep(uint8_t* samples, uint32_t count, int delta) {
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = static_cast<uint8_t>(samples[i] + delta);
}
