#pragma once
// The millisecond timer the sampling-speed measurement reads: capabilities,
// a requested resolution held between begin and end of a period, and a
// 32-bit millisecond count that wraps. It runs over the monotonic clock; the
// calls go to a replaceable timer so that tests can make each of them fail and
// can drive the time themselves.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace platform {

inline constexpr uint32_t kTimerNoError = 0;
inline constexpr uint32_t kTimerNoCanDo = 97;

// The capabilities record: the finest and the coarsest period, in ms.
struct TimeCaps {
    uint32_t wPeriodMin;
    uint32_t wPeriodMax;
};
static_assert(sizeof(TimeCaps) == 8, "the capabilities call is passed an 8-byte record");

class MmTimer {
  public:
    virtual ~MmTimer() = default;
    // kTimerNoError and the record filled, or an error and the record untouched.
    virtual uint32_t GetDevCaps(TimeCaps* caps, uint32_t size) = 0;
    virtual uint32_t BeginPeriod(uint32_t periodMs) = 0;
    // Milliseconds since the clock's start, wrapping at 2^32.
    virtual uint32_t GetTime() = 0;
    // Ends a period that BeginPeriod began with the same value.
    virtual uint32_t EndPeriod(uint32_t periodMs) = 0;
};

// A timer over a clock that counts microseconds: the monotonic clock by
// default, or any other (the simulated converter's bus clock in tests).
// Periods from 1 ms to 1,000,000 ms are accepted; the monotonic clock is finer
// than any of them, so a period changes nothing but is counted, and an end
// without its begin is refused.
class ClockMmTimer : public MmTimer {
  public:
    static constexpr uint32_t kPeriodMin = 1;
    static constexpr uint32_t kPeriodMax = 1'000'000;

    explicit ClockMmTimer(std::function<uint64_t()> microseconds = MonotonicMicroseconds);

    uint32_t GetDevCaps(TimeCaps* caps, uint32_t size) override;
    uint32_t BeginPeriod(uint32_t periodMs) override;
    uint32_t GetTime() override;
    uint32_t EndPeriod(uint32_t periodMs) override;

    // Periods begun and not yet ended.
    int OpenPeriods() const;

    static uint64_t MonotonicMicroseconds();

  private:
    std::function<uint64_t()> m_microseconds;
    mutable std::mutex m_mutex;
    std::map<uint32_t, int> m_openPeriods;
};

// The timer every call below goes to: the monotonic one unless replaced.
MmTimer& CurrentMmTimer();
// Replaces it; null restores the monotonic one. Returns the previous one.
MmTimer* InstallMmTimer(MmTimer* timer);

uint32_t timeGetDevCaps(TimeCaps* caps, uint32_t size);
uint32_t timeBeginPeriod(uint32_t periodMs);
uint32_t timeGetTime();
uint32_t timeEndPeriod(uint32_t periodMs);

// Installs a timer for as long as it lives, then puts the previous one back.
class ScopedMmTimer {
  public:
    explicit ScopedMmTimer(MmTimer& timer) : m_previous(InstallMmTimer(&timer)) {}
    ~ScopedMmTimer() { InstallMmTimer(m_previous); }
    ScopedMmTimer(const ScopedMmTimer&) = delete;
    ScopedMmTimer& operator=(const ScopedMmTimer&) = delete;

  private:
    MmTimer* m_previous;
};

} // namespace platform
