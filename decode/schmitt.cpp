/*
 * Turns 8-bit sample codes into one logic level per sample by means of two voltage thresholds. The
 * thresholds come from the samples' own range or from text. ToLogic only chooses a starting level
 * from the first sample and leaves the walk to ToLogicFrom. Nothing is kept between calls, so a
 * caller working block by block passes the last level of one block into the next.
 */
#include "decode/schmitt.h"

#include <algorithm>
#include <cstdlib>

namespace decode {

namespace {

// The hysteresis as a share of the range, each side of the middle.
constexpr double kHysteresisShare = 0.10;

bool ReadVolts(std::string_view text, double& volts) {
    // strtod needs a terminated string, hence the copy; the end check then refuses leftovers such
    // as the V in 1.5V.
    const std::string copy(text);
    char* end = nullptr;
    volts = std::strtod(copy.c_str(), &end);
    return !copy.empty() && end == copy.c_str() + copy.size();
}

} // namespace

Threshold DefaultThreshold(std::span<const uint8_t> codes, double voltsPerCode) {
    if (codes.empty())
        return {};
    const auto [low, high] = std::minmax_element(codes.begin(), codes.end());
    const double bottom = *low * voltsPerCode;
    const double range = (*high - *low) * voltsPerCode;
    const double middle = bottom + range / 2.0;
    // Codes from 50 to 150 at 0.01 V each have their middle at 1.0 V and give 0.9 and 1.1 V.
    return {middle - kHysteresisShare * range, middle + kHysteresisShare * range};
}

std::optional<Threshold> ParseThreshold(std::string_view text, std::string& why) {
    Threshold threshold;
    const std::size_t comma = text.find(',');
    // Only the first comma splits, so 1,2,3 fails on its second part.
    const bool read = comma == std::string_view::npos
                          ? ReadVolts(text, threshold.lowVolts)
                          : ReadVolts(text.substr(0, comma), threshold.lowVolts) &&
                                ReadVolts(text.substr(comma + 1), threshold.highVolts);
    if (comma == std::string_view::npos)
        threshold.highVolts = threshold.lowVolts;
    if (!read || threshold.lowVolts > threshold.highVolts) {
        why = "the threshold '" + std::string(text) + "' is not LOW,HIGH in volts (LOW <= HIGH)";
        return std::nullopt;
    }
    return threshold;
}

std::vector<uint8_t> ToLogic(std::span<const uint8_t> codes, double voltsPerCode,
                             const Threshold& threshold) {
    if (codes.empty())
        return {};
    const bool aboveMiddle =
        codes[0] * voltsPerCode > (threshold.lowVolts + threshold.highVolts) / 2.0;
    return ToLogicFrom(codes, voltsPerCode, threshold, aboveMiddle ? 1 : 0);
}

std::vector<uint8_t> ToLogicFrom(std::span<const uint8_t> codes, double voltsPerCode,
                                 const Threshold& threshold, uint8_t level) {
    std::vector<uint8_t> levels(codes.size());
    // Compared in codes: one table lookup per sample instead of a product.
    uint8_t rises[256], falls[256];
    for (int code = 0; code < 256; ++code) {
        const double volts = code * voltsPerCode;
        // Both comparisons are strict: a sample exactly on a threshold holds the level.
        rises[code] = volts > threshold.highVolts;
        falls[code] = volts < threshold.lowVolts;
    }
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const uint8_t code = codes[k];
        // With 0.9 and 1.1 V at 0.01 V per code, the codes 100, 120, 100, 80 from level 0 give 0,
        // 1, 1, 0.
        level = rises[code] ? 1 : (falls[code] ? 0 : level);
        levels[k] = level;
    }
    return levels;
}

} // namespace decode
