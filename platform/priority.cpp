/*
 * Sends priority changes through one process-wide pointer, read anew at each call, with null
 * standing for the system's control. The recording control stores the calls under a mutex instead
 * of acting on them.
 */
#include "platform/priority.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<PriorityControl*> g_installed{nullptr};

PriorityControl& Current() {
    // Pairs with the exchange in InstallPriorityControl, so a thread that sees the pointer also
    // sees the control fully built.
    PriorityControl* control = g_installed.load(std::memory_order_acquire);
    return control ? *control : SystemPriorityControl();
}

} // namespace

bool SetPriorityClass(uint32_t priorityClass) {
    return Current().SetPriorityClass(priorityClass);
}

bool SetThreadPriority(int priority) {
    return Current().SetThreadPriority(priority);
}

PriorityControl* InstallPriorityControl(PriorityControl* control) {
    PriorityControl* previous = g_installed.exchange(control, std::memory_order_acq_rel);
    // Never null, so the result can be called or reinstalled as it is.
    return previous ? previous : &SystemPriorityControl();
}

bool RecordingPriorityControl::SetPriorityClass(uint32_t priorityClass) {
    Record({PriorityCall::Kind::kProcessClass, static_cast<int>(priorityClass)});
    return true;
}

bool RecordingPriorityControl::SetThreadPriority(int priority) {
    Record({PriorityCall::Kind::kThread, priority});
    return true;
}

void RecordingPriorityControl::Record(PriorityCall call) {
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }
    // Runs after the lock is released: a callback may use Calls or Clear, which would otherwise
    // deadlock on the mutex.
    if (m_onCall)
        m_onCall(call);
}

std::vector<PriorityCall> RecordingPriorityControl::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void RecordingPriorityControl::Clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

} // namespace platform
