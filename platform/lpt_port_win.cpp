#include "platform/lpt_port.h"

#include <intrin.h>

namespace platform {
namespace {

class WindowsLptPort final : public PortBackend {
  public:
    uint8_t In(uint16_t address) override { return __inbyte(address); }
    void Out(uint16_t address, uint8_t value) override { __outbyte(address, value); }
};

} // namespace

// The port-access driver, installed and started before this is asked, grants
// the process its ports.
LptAccessResult RequestLptAccess() {
    return {true, 0};
}

std::unique_ptr<PortBackend> CreateLptPort() {
    return std::make_unique<WindowsLptPort>();
}

std::string ReadIoPortList() {
    return {};
}

} // namespace platform
