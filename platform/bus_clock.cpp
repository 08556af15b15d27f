#include "platform/bus_clock.h"

#include <algorithm>
#include <thread>

namespace platform {

RealTimeBusClock::RealTimeBusClock() : m_start(std::chrono::steady_clock::now()) {}

int64_t RealTimeBusClock::RealNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                m_start)
        .count();
}

int64_t RealTimeBusClock::Access() {
    const int64_t real = RealNs();
    const int64_t at = std::max(m_nNextNs.load(std::memory_order_relaxed), real);
    m_nNextNs.store(at + kBusCycleNs, std::memory_order_relaxed);
    if (at - real > kMaxLeadNs)
        std::this_thread::sleep_for(std::chrono::nanoseconds(at - real));
    return at;
}

} // namespace platform
