// Windows has no capability sets and no root to leave: the port-access
// driver grants the ports, and the process holds nothing to give up.

#include "platform/privileges.h"
#include "platform/privileges_switch.h"

namespace platform {

int KeepOnlyCapabilities(uint64_t) {
    return 0;
}

PrivilegeResult GiveUpSystemPrivileges() {
    return {};
}

} // namespace platform
