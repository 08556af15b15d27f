#include "platform/pacer.h"

#include <cerrno>
#include <sys/prctl.h>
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

void TightenTimerSlack() {
    // The default slack lets a sleep end up to 50 µs late, a tenth of a
    // period at 10,000/s: the margin (and the spin) would have to cover it.
    thread_local bool tightened = false;
    if (!tightened) {
        tightened = true;
        (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
}

} // namespace platform
