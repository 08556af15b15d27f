#include "platform/pacer.h"

#include <algorithm>
#include <chrono>

namespace platform {

int64_t MonotonicPacer::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMargin::Observe(int64_t wokeLateNs) {
    // A wake-up later than the widest margin is the machine busy elsewhere:
    // a thread that spins is held up as long, so spinning longer would not
    // have made up for it. It leaves the margin to the sleeps' own lateness.
    if (wokeLateNs > kMostNs)
        wokeLateNs = 0;
    m_nPeakNs = std::max(std::max<int64_t>(wokeLateNs, 0), m_nPeakNs - m_nPeakNs / 32);
    // Half as much again as the latest wake-ups, so most end before the deadline.
    m_nMarginNs = std::clamp(m_nPeakNs + m_nPeakNs / 2, kLeastNs, kMostNs);
}

namespace {

struct SteadyClock {
    int64_t NowNs() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepUntil(int64_t ns) const { SleepUntilMonotonic(ns); }
};

} // namespace

void MonotonicPacer::WaitUntil(int64_t deadlineNs) {
    TightenTimerSlack();
    SteadyClock clock;
    SleepThenSpin(clock, m_margin, deadlineNs);
}

} // namespace platform
