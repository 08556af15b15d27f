#pragma once
// The clock a paced capture (the roll) keeps its deadlines by. Deadlines are
// absolute, so waits that end a little late do not add up to a drift.
//
// MonotonicPacer: the real clock. A wait sleeps until shortly before the
// deadline (clock_nanosleep with TIMER_ABSTIME on Linux, with the thread's
// timer slack at its least) and spins only the last stretch: as long as the
// sleeps have lately woken late (SleepMargin), so a rate whose period is
// longer than that sleeps most of it, and only a rate that needs it spins.
// VirtualPacer: the simulated converter's virtual bus clock; a wait
// moves its time on at once, so tests and benchmarks run at full speed with
// exact times.

#include "platform/bus_clock.h"

#include <cstdint>
#include <memory>

namespace platform {

class Pacer {
  public:
    virtual ~Pacer() = default;
    // Nanoseconds since some fixed start.
    virtual int64_t NowNs() = 0;
    // Returns at deadlineNs or soon after; at once when it has passed.
    virtual void WaitUntil(int64_t deadlineNs) = 0;
    // One look at the clock per paced step: when the deadline lies ahead by
    // at most maxWaitNs, waits for it. Returns now - deadline as it was on
    // entry: >= 0 how late the step is, < 0 how far ahead it was (waited for
    // only when within maxWaitNs).
    virtual int64_t PaceTo(int64_t deadlineNs, int64_t maxWaitNs) {
        const int64_t lateness = NowNs() - deadlineNs;
        if (lateness < 0 && -lateness <= maxWaitNs)
            WaitUntil(deadlineNs);
        return lateness;
    }
};

// How long before a deadline a sleep must end: a little more than the
// sleeps have lately woken late. The largest wake-up seen decays by a 32nd
// per sleep, so one slow wake-up (the machine busy) widens the margin at
// once and a quiet machine narrows it again within a few dozen sleeps.
class SleepMargin {
  public:
    static constexpr int64_t kLeastNs = 20'000;
    static constexpr int64_t kMostNs = 200'000; // the whole margin before it adapted
    int64_t Ns() const { return m_nMarginNs; }
    // A sleep meant to end at some time ended wokeLateNs after it.
    void Observe(int64_t wokeLateNs);
    // A wait too short for a sleep: the margin decays as after a punctual
    // wake-up, so a period shorter than a wide margin is tried with a
    // sleep again (and a margin never learns from one stays spinning).
    void Spun() { Observe(0); }

  private:
    int64_t m_nPeakNs = kMostNs;
    int64_t m_nMarginNs = kMostNs;
};

// The wait of MonotonicPacer over any clock with NowNs() and
// SleepUntil(ns): a sleep to the margin before the deadline when there is
// room for one, then a spin to the deadline.
template <class Clock> void SleepThenSpin(Clock& clock, SleepMargin& margin, int64_t deadlineNs) {
    const int64_t marginNs = margin.Ns();
    if (deadlineNs - clock.NowNs() > marginNs) {
        const int64_t wakeAt = deadlineNs - marginNs;
        clock.SleepUntil(wakeAt);
        margin.Observe(clock.NowNs() - wakeAt);
    } else {
        margin.Spun();
    }
    while (clock.NowNs() < deadlineNs) {
    }
}

class MonotonicPacer final : public Pacer {
  public:
    int64_t NowNs() override;
    void WaitUntil(int64_t deadlineNs) override;
    // The margin the waits now keep (for the benchmark and the tests).
    int64_t MarginNs() const { return m_margin.Ns(); }

  private:
    SleepMargin m_margin;
};

class VirtualPacer final : public Pacer {
  public:
    explicit VirtualPacer(std::shared_ptr<VirtualBusClock> clock) : m_pClock(std::move(clock)) {}
    int64_t NowNs() final { return m_pClock->Elapsed(); }
    // The clock itself, for a loop that reads it between calls that could
    // (as far as the compiler knows) change the pacer.
    const VirtualBusClock& Clock() const { return *m_pClock; }
    void WaitUntil(int64_t deadlineNs) final { m_pClock->AdvanceTo(deadlineNs); }
    int64_t PaceTo(int64_t deadlineNs, int64_t maxWaitNs) override {
        const int64_t lateness = m_pClock->Elapsed() - deadlineNs;
        if (lateness < 0 && -lateness <= maxWaitNs)
            m_pClock->AdvanceTo(deadlineNs);
        return lateness;
    }

  private:
    std::shared_ptr<VirtualBusClock> m_pClock;
};

// Sleeps until the monotonic clock reads deadlineNs (the clock NowNs uses).
void SleepUntilMonotonic(int64_t deadlineNs);
// Makes the calling thread's sleeps end as close to their time as the
// system allows (Linux: a timer slack of 1 ns instead of 50 µs); once per
// thread is enough, later calls cost nothing.
void TightenTimerSlack();

} // namespace platform
