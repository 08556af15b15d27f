/*
 * Carries an on/off signal between threads: a flag under a mutex, and a condition variable that
 * wakes its waiters. The handle functions at the end forward to the object and tolerate a null
 * handle.
 */
#include "platform/event.h"

#include <chrono>

namespace platform {

Event::Event(bool manualReset, bool initiallySignalled)
    : m_bManualReset(manualReset), m_bSignalled(initiallySignalled) {}

void Event::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_bSignalled = true;
    }
    // One wake-up is enough for auto-reset: the first waiter clears the flag, and a second would
    // only go back to sleep.
    if (m_bManualReset)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void Event::Reset() {
    std::lock_guard lock(m_mutex);
    m_bSignalled = false;
}

uint32_t Event::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    const auto signalled = [this] { return m_bSignalled; };
    // A poll answers at once: the sweep loops poll the stop event often.
    if (timeoutMs == 0 && !m_bSignalled)
        return kWaitTimeout;
    // Tested apart, since as a plain number kInfinite would end after about 49.7 days.
    if (timeoutMs == kInfinite)
        m_cond.wait(lock, signalled);
    else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled))
        return kWaitTimeout;
    // Still under the lock, so one signal releases one waiter.
    if (!m_bManualReset)
        m_bSignalled = false;
    return kWaitObject0;
}

EventHandle CreateEventObject(bool manualReset, bool initiallySignalled) {
    return std::make_shared<Event>(manualReset, initiallySignalled);
}

void SetEvent(const EventHandle& event) {
    if (event)
        event->Set();
}

void ResetEvent(const EventHandle& event) {
    if (event)
        event->Reset();
}

uint32_t WaitForSingleObject(const EventHandle& event, uint32_t timeoutMs) {
    return event ? event->Wait(timeoutMs) : kWaitFailed;
}

} // namespace platform
