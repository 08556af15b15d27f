#include "platform/pacer.h"

#include <cerrno>
#include <time.h>

namespace platform {

// steady_clock is CLOCK_MONOTONIC on Linux, so both read the same time.
void SleepUntilMonotonic(int64_t deadlineNs) {
    timespec at{};
    at.tv_sec = static_cast<time_t>(deadlineNs / 1'000'000'000);
    at.tv_nsec = static_cast<long>(deadlineNs % 1'000'000'000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

} // namespace platform
