#pragma once
// How the priority class and thread priority map onto Linux scheduling: a
// time-critical thread, or any thread of the real-time class, asks for
// SCHED_FIFO at the lowest real-time levels (above every normal thread, below
// the kernel's interrupt threads); everything else is normal scheduling.

#include <cstdint>

namespace platform {

struct LinuxScheduling {
    int policy;
    int priority;
    bool operator==(const LinuxScheduling&) const = default;
};

LinuxScheduling SchedulingFor(uint32_t priorityClass, int threadPriority);

} // namespace platform
