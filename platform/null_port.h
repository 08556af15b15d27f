#pragma once
// A port backend that costs next to nothing: reads answer a running count,
// writes go nowhere. For measuring what the loops around the port add; it
// lives in its own file so that callers cannot inline it away.

#include "platform/port_backend.h"

namespace platform {

class NullPort final : public PortBackend {
  public:
    uint8_t In(uint16_t address) override;
    void Out(uint16_t address, uint8_t value) override;

  private:
    uint8_t m_byNext = 0;
};

} // namespace platform
