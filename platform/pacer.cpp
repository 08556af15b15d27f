#include "platform/pacer.h"

#include <chrono>

namespace platform {

int64_t MonotonicPacer::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void MonotonicPacer::WaitUntil(int64_t deadlineNs) {
    if (deadlineNs - NowNs() > kSpinNs)
        SleepUntilMonotonic(deadlineNs - kSpinNs);
    while (NowNs() < deadlineNs) {
    }
}

} // namespace platform
