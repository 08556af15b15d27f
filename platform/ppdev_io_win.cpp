// Windows has no ppdev: only direct I/O reaches a port there.

#include "platform/ppdev_port.h"

namespace platform {

std::unique_ptr<PpdevIo> CreateSystemPpdevIo() {
    return nullptr;
}

} // namespace platform
