/*
 * Reaches the parallel port with ioperm and the x86 port instructions; on other processors access
 * is refused with ENOSYS and no port is created. RequestLptAccess has to succeed with the same map
 * before the port from CreateLptPort is used, because an access to a port that was not granted
 * faults.
 */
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
    explicit LinuxLptPort(const IoPortMap& map) : m_map(map) {}
    uint8_t In(uint16_t address) override {
        const auto port = m_map.Map(address);
        return port ? inb(*port) : kNoEcrValue;
    }
    void Out(uint16_t address, uint8_t value) override {
        if (const auto port = m_map.Map(address))
            outb(value, *port);
    }

  private:
    IoPortMap m_map;
};

} // namespace

LptAccessResult RequestLptAccess(const IoPortMap& map) {
    if (ioperm(map.base, 3, 1) != 0)
        return {false, errno};
    if (map.ecr && ioperm(*map.ecr, 1, 1) != 0) {
        // Kept before the base registers are given back, as that ioperm call may change errno
        // itself.
        const int error = errno;
        ioperm(map.base, 3, 0);
        return {false, error};
    }
    return {true, 0};
}

std::unique_ptr<PortBackend> CreateLptPort(const IoPortMap& map) {
    return std::make_unique<LinuxLptPort>(map);
}

#else

// No port instructions on this processor: the port is never granted.
LptAccessResult RequestLptAccess(const IoPortMap&) {
    return {false, ENOSYS};
}

std::unique_ptr<PortBackend> CreateLptPort(const IoPortMap&) {
    return nullptr;
}

#endif

std::string ReadIoPortList() {
    std::ifstream file("/proc/ioports");
    std::ostringstream text;
    // If the file did not open, nothing is inserted and the result is an empty string.
    text << file.rdbuf();
    return text.str();
}

} // namespace platform
