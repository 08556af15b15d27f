/*
 * Keeps the backend pointer that register accesses go through, and switches or tests the port's
 * data direction.
 */
#include "acquisition/port.h"

namespace detail {
platform::PortBackend* g_pPortBackend = nullptr;
}

void SetPortBackend(platform::PortBackend* backend) {
    detail::g_pPortBackend = backend;
}

platform::PortBackend* GetPortBackend() {
    return detail::g_pPortBackend;
}

void SetBidirectionalMode() {
    PortOut(kControlPort, 0x00);
    const uint8_t ecr = PortIn(kEcrPort);
    // An ecr of 0x94 keeps 0x14 and is written as 0x34.
    PortOut(kEcrPort, static_cast<uint8_t>((ecr & 0x1F) | 0x20));
}

bool CheckBidirectional() {
    PortOut(kControlPort, 0xFF);
    PortOut(kControlPort, 0xFF);
    return (PortIn(kControlPort) & 0x20) != 0;
}
