#pragma once
// Giving up privileges. Direct I/O needs root or a capability at the moment
// the port's registers are granted, and never again: the grant stays with the
// thread and the threads it starts. Whatever the program loads afterwards
// (the toolkit's plugins, paths the user controls) must not run privileged, so
// the program gives up every capability before it loads any of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The capability sets as /proc/<pid>/status shows them.
struct CapabilitySets {
    uint64_t inheritable = 0; // CapInh
    uint64_t permitted = 0;   // CapPrm
    uint64_t effective = 0;   // CapEff
    uint64_t bounding = 0;    // CapBnd
    uint64_t ambient = 0;     // CapAmb
    bool operator==(const CapabilitySets&) const = default;
};

// The sets read from a status text; none when it shows none of them.
std::optional<CapabilitySets> ParseCapabilitySets(std::string_view statusText);

// The calling process's sets (/proc/self/status); none where the system
// has no capabilities.
std::optional<CapabilitySets> ProcessCapabilities();

// Empties the ambient, inheritable, permitted and effective sets, and the
// bounding set where the process may (it needs CAP_SETPCAP, which root has),
// so that no program it starts regains any. Grants made before stay. Acts on
// the calling thread and the threads it starts afterwards: call it while no
// other thread exists. 0, or the errno of the step that failed.
int DropAllCapabilities();

// Whether DropAllCapabilities has succeeded in this process: a port that was
// not granted before cannot be granted any more.
bool CapabilitiesGivenUp();

} // namespace platform
