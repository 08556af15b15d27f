#pragma once
// Giving up privileges. Direct I/O needs root or a capability at the moment
// the port's registers are granted, and never again: the grant stays with the
// thread and the threads it starts. Whatever the program loads afterwards
// (the toolkit's plugins, paths the user controls) must not run privileged, so
// the program gives up what the port needed before it loads any of it (see
// privileges_switch.h for who becomes whom).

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

// Empties the ambient and inheritable sets, and the permitted, effective and
// bounding sets but for the capabilities in keep (bit n: capability n), the
// bounding set where the process may (it needs CAP_SETPCAP, which root has),
// so that no program it starts regains the others. Grants made before stay.
// Acts on the calling thread and the threads it starts afterwards: call it
// while no other thread exists. 0, or the errno of the step that failed.
int KeepOnlyCapabilities(uint64_t keep);

// KeepOnlyCapabilities(0).
int DropAllCapabilities();

// Whether the process has given up what grants ports (the capabilities, or
// root itself): a port that was not granted before cannot be granted any more.
bool CapabilitiesGivenUp();

// Notes that the process has given them up (see CapabilitiesGivenUp).
void NoteCapabilitiesGivenUp();

} // namespace platform
