#pragma once
// The time base of the simulated converter: every port access takes one bus
// cycle of 1 µs, as on the ISA/LPC bus a real parallel port sits on.
//
// VirtualBusClock counts cycles and never waits, so tests get exact times at
// full speed. RealTimeBusClock paces the accesses to the monotonic clock, so
// in the program sweep times, the speed measurement and the signal agree.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {

inline constexpr int64_t kBusCycleNs = 1000;

class BusClock {
  public:
    virtual ~BusClock() = default;
    // Called once per port access: the time of that access, in nanoseconds
    // since the clock started. Consecutive accesses lie at least a cycle apart.
    virtual int64_t Access() = 0;
    // Nanoseconds from the start to the end of the last access.
    virtual int64_t Elapsed() const = 0;
    // The port lay idle between paced accesses: the next access is at the
    // present time, not one cycle after the last.
    virtual void Resume() {}
};

class VirtualBusClock final : public BusClock {
  public:
    // The accesses are made one at a time (the converter's registers are
    // state of one owner at a time), so a load and a store will do; an atomic
    // add here was a locked instruction on every access, and it held back the
    // pacer's reading of the clock that follows each conversion.
    int64_t Access() override {
        const int64_t now = m_nNextNs.load(std::memory_order_relaxed);
        m_nNextNs.store(now + kBusCycleNs, std::memory_order_relaxed);
        return now;
    }
    int64_t Elapsed() const override { return m_nNextNs.load(std::memory_order_relaxed); }
    // Idle time: the clock moves on to ns (never back). Called by the
    // thread that makes the accesses, so a plain store will do.
    void AdvanceTo(int64_t ns) {
        if (m_nNextNs.load(std::memory_order_relaxed) < ns)
            m_nNextNs.store(ns, std::memory_order_relaxed);
    }

  private:
    std::atomic<int64_t> m_nNextNs{0};
};

class RealTimeBusClock final : public BusClock {
  public:
    // Where real time comes from: nanoseconds since some start, and a sleep.
    struct TimeSource {
        std::function<int64_t()> nowNs;
        std::function<void(int64_t)> sleepNs;
    };
    RealTimeBusClock(); // the monotonic clock
    explicit RealTimeBusClock(TimeSource source);
    // One cycle after the last access, and never earlier than the real time
    // less kMaxLagNs; sleeps when the accesses have run ahead of real time.
    int64_t Access() override;
    int64_t Elapsed() const override { return m_nNextNs.load(std::memory_order_relaxed); }
    void Resume() override;

    // How far the accesses may run ahead before the clock sleeps: short enough
    // for an even picture, long enough to sleep rather than spin.
    static constexpr int64_t kMaxLeadNs = 500'000;
    // How far behind real time the accesses may fall and still catch up: more
    // than a sleep's late wake-up on a busy virtual machine (several
    // milliseconds are common there; a lower bound turned each of them into a
    // jump that the speed measurement counted as conversion time, and the
    // calibrator then read 5 % low), and short beside the 2 s measurement.
    static constexpr int64_t kMaxLagNs = 10'000'000;

  private:
    TimeSource m_time;
    std::atomic<int64_t> m_nNextNs{0};
};

} // namespace platform
