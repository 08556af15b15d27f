/*
 * Times a sweep's conversions and compares the duration with the one its sample period predicts.
 * CaptureBegins stores a start time that doubles as the running flag, CaptureEnds turns it into a
 * duration, and Judge then weighs that duration for Last to hand out. Readers are gated by the
 * start time or the judged flag, each stored last with release order and loaded first with
 * acquire.
 */
#include "acquisition/sweep_timing.h"

#include <cmath>
#include <mutex>
#include <utility>

namespace {

int64_t MonotonicNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Replaced only between sweeps (tests); read at each sweep's start and end.
std::mutex g_clockMutex;
SweepClock g_clock;

} // namespace

SweepClock SetSweepClock(SweepClock clock) {
    std::lock_guard lock(g_clockMutex);
    return std::exchange(g_clock, std::move(clock));
}

int64_t SweepClockNowNs() {
    // The clock runs with the lock held, so an installed one must not call back into this function
    // or SetSweepClock.
    std::lock_guard lock(g_clockMutex);
    return g_clock ? g_clock() : MonotonicNowNs();
}

bool SweepTimingDoubtful(int64_t elapsedNs, uint32_t count, float samplePeriodUs) {
    const double expectedNs = static_cast<double>(count) * samplePeriodUs * 1000.0;
    // 1000 samples at 10 us should take 10,000,000 ns: 10.1 ms passes, 10.3 ms is doubtful. With a
    // count of 0, any nonzero duration is doubtful.
    return std::abs(static_cast<double>(elapsedNs) - expectedNs) >
           kSweepTimingTolerance * expectedNs;
}

void SweepTiming::CaptureBegins(uint32_t count) {
    m_nDone.store(0, std::memory_order_relaxed);
    m_nTotal.store(count, std::memory_order_relaxed);
    // Stored last: a reader that sees this start also sees the counters reset for it.
    m_nBeganNs.store(SweepClockNowNs(), std::memory_order_release);
}

void SweepTiming::CaptureEnds() {
    // The exchange clears the running flag and fetches the start in one step, so a second call, or
    // one without a begin, leaves the last duration alone.
    const int64_t began = m_nBeganNs.exchange(kNotRunning, std::memory_order_acq_rel);
    if (began != kNotRunning)
        m_nElapsedNs.store(SweepClockNowNs() - began, std::memory_order_relaxed);
}

void SweepTiming::Judge(uint32_t count, float samplePeriodUs) {
    const int64_t elapsedNs = m_nElapsedNs.load(std::memory_order_relaxed);
    m_fElapsedUs.store(static_cast<double>(elapsedNs) / 1000.0, std::memory_order_relaxed);
    m_fExpectedUs.store(static_cast<double>(count) * samplePeriodUs, std::memory_order_relaxed);
    m_bDoubtful.store(SweepTimingDoubtful(elapsedNs, count, samplePeriodUs),
                      std::memory_order_relaxed);
    m_bJudged.store(true, std::memory_order_release);
}

void SweepTiming::Forget() {
    m_bJudged.store(false, std::memory_order_release);
    m_bDoubtful.store(false, std::memory_order_relaxed);
}

std::optional<SweepTimingJudgment> SweepTiming::Last() const {
    if (!m_bJudged.load(std::memory_order_acquire))
        return std::nullopt;
    return SweepTimingJudgment{m_fElapsedUs.load(std::memory_order_relaxed),
                               m_fExpectedUs.load(std::memory_order_relaxed),
                               m_bDoubtful.load(std::memory_order_relaxed)};
}

std::optional<SweepProgress> SweepTiming::Progress() const {
    const int64_t began = m_nBeganNs.load(std::memory_order_acquire);
    if (began == kNotRunning)
        return std::nullopt;
    return SweepProgress{m_nDone.load(std::memory_order_relaxed),
                         m_nTotal.load(std::memory_order_relaxed),
                         std::chrono::nanoseconds(SweepClockNowNs() - began)};
}
