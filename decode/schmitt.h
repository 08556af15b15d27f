#pragma once
// From trace to logic: a threshold with hysteresis (a Schmitt trigger). The
// level goes high when a sample rises above the upper threshold and low when
// it falls below the lower one; between them it holds, so noise or a glitch
// smaller than the hysteresis does not toggle it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace decode {

struct Threshold {
    double lowVolts = 0.0;
    double highVolts = 0.0;
};

// The middle of the samples' range, +- 10 % of the range.
Threshold DefaultThreshold(std::span<const uint8_t> codes, double voltsPerCode);

// "LOW,HIGH" in volts (LOW <= HIGH), or one value "LEVEL" for no hysteresis;
// none with why otherwise.
std::optional<Threshold> ParseThreshold(std::string_view text, std::string& why);

// One level per sample, 0 or 1. The first sample's level is whether it lies
// above the middle of the two thresholds.
std::vector<uint8_t> ToLogic(std::span<const uint8_t> codes, double voltsPerCode,
                             const Threshold& threshold);
// The same, continuing from the level the samples before them ended in.
std::vector<uint8_t> ToLogicFrom(std::span<const uint8_t> codes, double voltsPerCode,
                                 const Threshold& threshold, uint8_t level);

} // namespace decode
