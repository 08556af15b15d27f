#include "platform/lpt_port.h"

#include <intrin.h>

namespace platform {
namespace {

class WindowsLptPort final : public PortBackend {
  public:
    explicit WindowsLptPort(const IoPortMap& map) : m_map(map) {}
    uint8_t In(uint16_t address) override {
        const auto port = m_map.Map(address);
        return port ? __inbyte(*port) : kNoEcrValue;
    }
    void Out(uint16_t address, uint8_t value) override {
        if (const auto port = m_map.Map(address))
            __outbyte(*port, value);
    }

  private:
    IoPortMap m_map;
};

} // namespace

// The port-access driver, installed and started before this is asked, grants
// the process its ports.
LptAccessResult RequestLptAccess(const IoPortMap&) {
    return {true, 0};
}

std::unique_ptr<PortBackend> CreateLptPort(const IoPortMap& map) {
    return std::make_unique<WindowsLptPort>(map);
}

std::string ReadIoPortList() {
    return {};
}

} // namespace platform
