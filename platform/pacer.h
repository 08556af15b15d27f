#pragma once
// The clock a paced capture (the roll) keeps its deadlines by. Deadlines are
// absolute, so waits that end a little late do not add up to a drift.
//
// MonotonicPacer: the real clock. A long wait sleeps until shortly before
// the deadline (clock_nanosleep with TIMER_ABSTIME on Linux) and spins only
// the last stretch, so short periods are kept without burning a core on long
// ones. VirtualPacer: the simulated converter's virtual bus clock; a wait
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

class MonotonicPacer final : public Pacer {
  public:
    // Below this the wait spins: a sleep's wake-up can be this late.
    static constexpr int64_t kSpinNs = 200'000;
    int64_t NowNs() override;
    void WaitUntil(int64_t deadlineNs) override;
};

class VirtualPacer final : public Pacer {
  public:
    explicit VirtualPacer(std::shared_ptr<VirtualBusClock> clock) : m_pClock(std::move(clock)) {}
    int64_t NowNs() final { return m_pClock->Elapsed(); }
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

} // namespace platform
