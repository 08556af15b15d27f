#include "platform/bus_clock.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace platform {

namespace {

RealTimeBusClock::TimeSource MonotonicTime() {
    const auto start = std::chrono::steady_clock::now();
    return {[start] {
                return std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - start)
                    .count();
            },
            [](int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }};
}

} // namespace

RealTimeBusClock::RealTimeBusClock() : RealTimeBusClock(MonotonicTime()) {}

RealTimeBusClock::RealTimeBusClock(TimeSource source) : m_time(std::move(source)) {}

int64_t RealTimeBusClock::Access() {
    const int64_t real = m_time.nowNs();
    int64_t at = m_nNextNs.load(std::memory_order_relaxed);
    // A little behind (a late wake-up from the sleep below, a short
    // preemption): the next accesses catch up in a burst, so a long run keeps
    // one cycle per access on average and the signal keeps its period. Far
    // behind: the port lay idle, so time starts again from now.
    if (real - at > kMaxLagNs)
        at = real;
    m_nNextNs.store(at + kBusCycleNs, std::memory_order_relaxed);
    if (at - real > kMaxLeadNs)
        m_time.sleepNs(at - real);
    return at;
}

// Without this, accesses paced a millisecond apart would each count one cycle
// after the last until the lag reached kMaxLagNs, and the signal would be
// sampled at the wrong instants.
void RealTimeBusClock::Resume() {
    const int64_t real = m_time.nowNs();
    if (real > m_nNextNs.load(std::memory_order_relaxed))
        m_nNextNs.store(real, std::memory_order_relaxed);
}

} // namespace platform
