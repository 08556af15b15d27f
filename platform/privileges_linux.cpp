// Capabilities on Linux, through the system calls themselves (no libcap).

#include "platform/privileges.h"

#include <atomic>
#include <cerrno>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace detail {
extern std::atomic<bool> g_bCapabilitiesGivenUp;
}

int DropAllCapabilities() {
    // The bounding set first, while CAP_SETPCAP may still be effective; a
    // process without it (file capabilities) keeps its bounding set, which
    // alone grants nothing.
    for (unsigned long cap = 0; cap <= 63; ++cap) {
        if (::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) < 0)
            break; // beyond the kernel's last capability
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) < 0 && errno != EPERM)
            return errno;
    }
    // Kernels before 4.3 have no ambient set.
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) < 0 && errno != EINVAL)
        return errno;
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, data) != 0)
        return errno;
    detail::g_bCapabilitiesGivenUp = true;
    return 0;
}

} // namespace platform
