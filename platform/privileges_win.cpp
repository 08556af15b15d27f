// Windows has no capability sets: the port-access driver grants the ports,
// and the process holds nothing to give up.

#include "platform/privileges.h"

namespace platform {

int DropAllCapabilities() {
    return 0;
}

} // namespace platform
