/*
 * Turns a process-wide priority class and a per-thread priority into a Linux scheduling request
 * for the calling thread. Each setter stores its own half, combines it with the other half in
 * SchedulingFor and returns whether Apply succeeded. The stored half stays even after a refusal,
 * so the next call still counts it.
 */
#include "platform/priority_linux.h"

#include "platform/priority.h"

#include <atomic>
#include <pthread.h>
#include <sched.h>

namespace platform {
namespace {

// Shared by every thread, hence atomic. A new class reaches other running threads only when they
// call a setter themselves.
std::atomic<uint32_t> g_priorityClass{kNormalPriorityClass};
thread_local int t_threadPriority = kThreadPriorityNormal;

// A refusal (no CAP_SYS_NICE, no real-time budget) leaves the thread as it is.
bool Apply(const LinuxScheduling& scheduling) {
    sched_param param{};
    param.sched_priority = scheduling.priority;
    return pthread_setschedparam(pthread_self(), scheduling.policy, &param) == 0;
}

class LinuxPriorityControl final : public PriorityControl {
  public:
    bool SetPriorityClass(uint32_t priorityClass) override {
        g_priorityClass = priorityClass;
        return Apply(SchedulingFor(priorityClass, t_threadPriority));
    }
    bool SetThreadPriority(int priority) override {
        t_threadPriority = priority;
        return Apply(SchedulingFor(g_priorityClass, priority));
    }
};

} // namespace

LinuxScheduling SchedulingFor(uint32_t priorityClass, int threadPriority) {
    const int lowest = sched_get_priority_min(SCHED_FIFO);
    const bool realtimeClass = priorityClass == kRealtimePriorityClass;
    // Tested before the class, so that a time-critical thread of the real-time class ranks above
    // its siblings: with a lowest level of 1 it gets 2 and they get 1.
    if (threadPriority == kThreadPriorityTimeCritical)
        return {SCHED_FIFO, realtimeClass ? lowest + 1 : lowest};
    if (realtimeClass)
        return {SCHED_FIFO, lowest};
    return {SCHED_OTHER, 0};
}

PriorityControl& SystemPriorityControl() {
    static LinuxPriorityControl control;
    return control;
}

} // namespace platform
