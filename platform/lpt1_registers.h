#pragma once
// The LPT1 registers the port backends model or open.

#include <cstdint>

namespace platform {

inline constexpr uint16_t kLpt1Data = 0x378;
inline constexpr uint16_t kLpt1Status = 0x379;
inline constexpr uint16_t kLpt1Control = 0x37A;
inline constexpr uint16_t kLpt1Ecr = 0x77A; // base + 0x402

inline constexpr uint8_t kControlStrobeBit = 0x01; // 1: STROBE pin low
inline constexpr uint8_t kControlInputBit = 0x20;  // 1: data register is an input
inline constexpr uint8_t kStatusAckBit = 0x40;

} // namespace platform
