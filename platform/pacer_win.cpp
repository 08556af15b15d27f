#include "platform/pacer.h"

#include <chrono>
#include <thread>

namespace platform {

void SleepUntilMonotonic(int64_t deadlineNs) {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs)));
}

// Windows has no per-thread slack; its sleeps keep the margin wide instead.
void TightenTimerSlack() {}

} // namespace platform
