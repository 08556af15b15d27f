#pragma once
// Byte-wide access to the LPT1 registers, and the converter operations built
// on it. Every port access of the program goes through PortIn and PortOut,
// which forward to the backend chosen once at start-up.

#include "platform/port_backend.h"

#include <cstdint>

inline constexpr uint16_t kDataPort = 0x378;
inline constexpr uint16_t kStatusPort = 0x379;
inline constexpr uint16_t kControlPort = 0x37A;
inline constexpr uint16_t kEcrPort = 0x77A;
inline constexpr uint8_t kAckMask = 0x40;

namespace detail {
extern platform::PortBackend* g_pPortBackend;
}

// The backend every access goes to; must be set before the first access.
void SetPortBackend(platform::PortBackend* backend);
platform::PortBackend* GetPortBackend();

inline uint8_t PortIn(uint16_t address) {
    return detail::g_pPortBackend->In(address);
}

inline void PortOut(uint16_t address, uint8_t value) {
    detail::g_pPortBackend->Out(address, value);
}

// One conversion: W strobe writes, one read of the data lines, the idle write.
inline uint8_t ConvertSample(uint16_t W) {
    for (uint16_t i = 0; i < W; ++i)
        PortOut(kControlPort, 0xFE);
    const uint8_t code = PortIn(kDataPort);
    PortOut(kControlPort, 0xFF);
    return code;
}

// W idle writes, which let the strobe line settle before a sweep.
inline void SettleStrobe(uint16_t W) {
    for (uint16_t i = 0; i < W; ++i)
        PortOut(kControlPort, 0xFF);
}

// Switches the data register to input: control 0x00, then the ECR mode field
// to 001 (PS/2, byte-wide bidirectional) keeping its low five bits.
void SetBidirectionalMode();

// True when control bit 5 reads back as written (a bidirectional port).
bool CheckBidirectional();
