#pragma once
// A source of byte-wide I/O port accesses: the real parallel port, the
// simulated converter, or a recording port in tests. Chosen once at start-up.

#include <cstdint>
#include <string>

namespace platform {

class PortBackend {
  public:
    virtual ~PortBackend() = default;
    virtual uint8_t In(uint16_t address) = 0;
    virtual void Out(uint16_t address, uint8_t value) = 0;
    // The first access that failed since the last call, for the user: the
    // port and the error. Empty when none failed. Port instructions and the
    // models cannot fail; a device driver's requests can (a card unplugged,
    // its driver gone). Called on the thread that makes the accesses.
    virtual std::string TakeFailure() { return {}; }
    // The port lay idle for a while between paced conversions; a model that
    // keeps time of its own takes it up from the clock again. Real ports
    // need nothing.
    virtual void Resume() {}
};

} // namespace platform
