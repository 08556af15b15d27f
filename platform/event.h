#pragma once
// Kernel-style events: auto-reset (one waiter released, then unsignalled) or
// manual-reset (stays signalled until reset), with a bounded wait.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr uint32_t kWaitObject0 = 0;     // signalled
inline constexpr uint32_t kWaitTimeout = 258;   // time-out elapsed
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;

class Event {
public:
    Event(bool manualReset, bool initiallySignalled);
    void Set();
    void Reset();
    // kWaitObject0 when the event was (or became) signalled within the time-out,
    // kWaitTimeout otherwise. A time-out of 0 only polls.
    uint32_t Wait(uint32_t timeoutMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bManualReset;
    bool m_bSignalled;
};

using EventHandle = std::shared_ptr<Event>;

EventHandle CreateEventObject(bool manualReset, bool initiallySignalled);
void SetEvent(const EventHandle& event);
void ResetEvent(const EventHandle& event);
// Like the kernel call: kWaitFailed for a null handle.
uint32_t WaitForSingleObject(const EventHandle& event, uint32_t timeoutMs);

} // namespace platform
