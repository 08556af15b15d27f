/*
 * Reads count 0 to 255 and wrap, whatever the address.
 */
#include "platform/null_port.h"

namespace platform {

uint8_t NullPort::In(uint16_t) {
    return m_byNext++;
}

void NullPort::Out(uint16_t, uint8_t) {}

} // namespace platform
