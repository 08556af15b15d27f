// Capabilities on Linux, through the system calls themselves (no libcap).

#include "platform/privileges.h"

#include <cerrno>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

bool Kept(uint64_t keep, unsigned long cap) {
    return cap < 64 && ((keep >> cap) & 1u) != 0;
}

// The bounding set first, while CAP_SETPCAP may still be effective; a
// process without it (file capabilities) keeps its bounding set, which alone
// grants nothing.
int LimitBoundingSet(uint64_t keep) {
    for (unsigned long cap = 0; cap <= 63; ++cap) {
        if (::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) < 0)
            break; // beyond the kernel's last capability
        if (Kept(keep, cap))
            continue;
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) < 0 && errno != EPERM)
            return errno;
    }
    return 0;
}

} // namespace

int KeepOnlyCapabilities(uint64_t keep) {
    if (const int error = LimitBoundingSet(keep))
        return error;
    // Kernels before 4.3 have no ambient set.
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) < 0 && errno != EINVAL)
        return errno;
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return errno;
    // Only what is held can be kept: capset refuses to add to the permitted set.
    const uint64_t held = data[0].permitted | (uint64_t{data[1].permitted} << 32);
    const uint64_t kept = held & keep;
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) {
        data[i].permitted = static_cast<uint32_t>(kept >> (32 * i));
        data[i].effective = data[i].permitted;
        data[i].inheritable = 0;
    }
    if (::syscall(SYS_capset, &header, data) != 0)
        return errno;
    NoteCapabilitiesGivenUp();
    return 0;
}

} // namespace platform
