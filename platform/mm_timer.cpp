/*
 * Answers the millisecond timer calls from a microsecond clock and counts the periods begun. The
 * free functions at the end go through CurrentMmTimer, which picks the timer in g_installed or,
 * when that is null, the built-in monotonic one. The period counts sit behind a mutex, which
 * reading the time does not take.
 */
#include "platform/mm_timer.h"

#include <atomic>
#include <chrono>
#include <utility>

namespace platform {
namespace {

// Not owned: an installed timer must outlive its installation and any call still running on it.
std::atomic<MmTimer*> g_installed{nullptr};

MmTimer& MonotonicTimer() {
    static ClockMmTimer timer;
    return timer;
}

} // namespace

ClockMmTimer::ClockMmTimer(std::function<uint64_t()> microseconds)
    : m_microseconds(std::move(microseconds)) {}

uint64_t ClockMmTimer::MonotonicMicroseconds() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(sinceStart).count());
}

uint32_t ClockMmTimer::GetDevCaps(TimeCaps* caps, uint32_t size) {
    if (caps == nullptr || size < sizeof(TimeCaps))
        return kTimerNoCanDo;
    caps->wPeriodMin = kPeriodMin;
    caps->wPeriodMax = kPeriodMax;
    return kTimerNoError;
}

uint32_t ClockMmTimer::BeginPeriod(uint32_t periodMs) {
    if (periodMs < kPeriodMin || periodMs > kPeriodMax)
        return kTimerNoCanDo;
    std::lock_guard lock(m_mutex);
    // Begins of the same value add up: 5 ms begun twice stands at 2 and takes two ends.
    ++m_openPeriods[periodMs];
    return kTimerNoError;
}

uint32_t ClockMmTimer::GetTime() {
    // The low 32 bits: the count wraps like the system's, every 49.7 days.
    return static_cast<uint32_t>(m_microseconds() / 1000);
}

uint32_t ClockMmTimer::EndPeriod(uint32_t periodMs) {
    std::lock_guard lock(m_mutex);
    const auto open = m_openPeriods.find(periodMs);
    if (open == m_openPeriods.end())
        return kTimerNoCanDo;
    // Erasing at zero lets the lookup above refuse a surplus end; an entry left at 0 would drop to
    // -1.
    if (--open->second == 0)
        m_openPeriods.erase(open);
    return kTimerNoError;
}

int ClockMmTimer::OpenPeriods() const {
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto& [period, begun] : m_openPeriods)
        count += begun;
    return count;
}

MmTimer& CurrentMmTimer() {
    MmTimer* timer = g_installed.load(std::memory_order_acquire);
    return timer ? *timer : MonotonicTimer();
}

MmTimer* InstallMmTimer(MmTimer* timer) {
    // The release half pairs with the acquire load in CurrentMmTimer, so a thread that sees the
    // new pointer also sees the timer fully constructed.
    MmTimer* previous = g_installed.exchange(timer, std::memory_order_acq_rel);
    return previous ? previous : &MonotonicTimer();
}

uint32_t timeGetDevCaps(TimeCaps* caps, uint32_t size) {
    return CurrentMmTimer().GetDevCaps(caps, size);
}

uint32_t timeBeginPeriod(uint32_t periodMs) {
    return CurrentMmTimer().BeginPeriod(periodMs);
}

uint32_t timeGetTime() {
    return CurrentMmTimer().GetTime();
}

uint32_t timeEndPeriod(uint32_t periodMs) {
    return CurrentMmTimer().EndPeriod(periodMs);
}

} // namespace platform
