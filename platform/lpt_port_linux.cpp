#include "platform/lpt_port.h"

#include "platform/lpt1_registers.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#if defined(__i386__) || defined(__x86_64__)
#include <sys/io.h>
#define ZT_HAS_PORT_INSTRUCTIONS 1
#endif

namespace platform {

#ifdef ZT_HAS_PORT_INSTRUCTIONS

namespace {

class LinuxLptPort final : public PortBackend {
  public:
    uint8_t In(uint16_t address) override { return inb(address); }
    void Out(uint16_t address, uint8_t value) override { outb(value, address); }
};

} // namespace

LptAccessResult RequestLptAccess() {
    if (ioperm(kLpt1Data, 3, 1) != 0)
        return {false, errno};
    if (ioperm(kLpt1Ecr, 1, 1) != 0) {
        const int error = errno;
        ioperm(kLpt1Data, 3, 0);
        return {false, error};
    }
    return {true, 0};
}

std::unique_ptr<PortBackend> CreateLptPort() {
    return std::make_unique<LinuxLptPort>();
}

#else

// No port instructions on this processor: the port is never granted.
LptAccessResult RequestLptAccess() {
    return {false, ENOSYS};
}

std::unique_ptr<PortBackend> CreateLptPort() {
    return nullptr;
}

#endif

std::string ReadIoPortList() {
    std::ifstream file("/proc/ioports");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace platform
