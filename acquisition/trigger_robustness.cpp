/*
 * Turns the user's trigger settings from percent, seconds and volts into samples and converter
 * codes, and finds a sweep's middle level.
 */
#include "acquisition/trigger_robustness.h"

#include <algorithm>
#include <cmath>

uint32_t PreTriggerSamples(uint32_t sampleCount, int32_t positionPercent) {
    const int32_t percent = std::clamp(positionPercent, 0, kMaxTriggerPosition);
    // The product is 64 bits wide because count times 90 passes 32 bits from about 48 million
    // samples on.
    return static_cast<uint32_t>(uint64_t{sampleCount} * static_cast<uint32_t>(percent) / 100u);
}

uint64_t HoldoffSamples(double holdoffSeconds, double samplePeriodUs) {
    // Written as negations so that NaN also ends up as no holdoff.
    if (!(holdoffSeconds > 0.0) || !(samplePeriodUs > 0.0))
        return 0;
    const double samples = std::ceil(holdoffSeconds * 1e6 / samplePeriodUs);
    // Beyond any sweep's reach: a holdoff of days is a holdoff for ever.
    constexpr double kLongest = 1e18;
    // The cap keeps the value within 64 bits, where the cast is defined.
    return static_cast<uint64_t>(std::min(samples, kLongest));
}

double HysteresisCodesForVolts(double volts, double inputCorrection) {
    if (!(volts > 0.0) || !(inputCorrection > 0.0))
        return 0.0;
    return volts * 256.0 / (5.0 * inputCorrection);
}

double HysteresisVoltsForCodes(double codes, double inputCorrection) {
    return codes * 5.0 * inputCorrection / 256.0;
}

std::optional<int32_t> MidRangeTriggerLevel(std::span<const uint8_t> codes, float yCorrection) {
    if (codes.empty())
        return std::nullopt;
    const auto [lowest, highest] = std::minmax_element(codes.begin(), codes.end());
    // Codes 20 and 221 have their middle at 120.5, which is level 241 at 2 pixels per code.
    const double middle = (static_cast<double>(*lowest) + static_cast<double>(*highest)) / 2.0;
    return static_cast<int32_t>(std::lround(middle * static_cast<double>(yCorrection)));
}
