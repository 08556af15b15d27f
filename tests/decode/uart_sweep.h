#pragma once
// A sweep of the simulated UART line, sampled as the converter samples it:
// 8-bit codes of 5 V full scale at a given sample period.

#include "platform/signal_generators.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace decode_test {

inline constexpr double kVoltsPerCode = 5.0 / 256.0;

inline uint8_t ToCode(double volts) {
    return static_cast<uint8_t>(std::clamp(std::lround(volts / kVoltsPerCode), 0L, 255L));
}

inline std::vector<uint8_t> UartSweep(const std::string& text, uint32_t baud, std::size_t samples,
                                      double periodUs) {
    platform::SignalDescription described = platform::DefaultSignal(platform::SignalKind::kUart);
    described.text = text;
    described.baud = baud;
    platform::UartText line(described);
    std::vector<uint8_t> codes(samples);
    for (std::size_t k = 0; k < samples; ++k)
        codes[k] = ToCode(line.VoltsAt(static_cast<int64_t>(std::llround(k * periodUs * 1000.0))));
    return codes;
}

} // namespace decode_test
