#pragma once
// The sampling-speed measurement: times 700,000 conversions with the
// millisecond timer and stores the microseconds per conversion in
// m_fSamplePeriod, the figure the whole time axis rests on. Runs on the
// user-interface thread, at start-up, after the A/D converter test and when
// asked to measure again, while the port is the caller's (no sweep may run
// meanwhile).
//
// The conversions are timed as seven runs of 100,000 and the median run
// gives the period: a busy machine that takes the processor away during one
// run (or two, or three) moves that run's time, not the result. The total is
// the 700,000 conversions of one long run, so it takes as long as ever.

#include <cstdint>
#include <functional>
#include <memory>

class CScopeDoc;

inline constexpr uint32_t kSpeedConversions = 700'000;
// An odd number of runs, so that one of them is the median.
inline constexpr uint32_t kSpeedRuns = 7;
inline constexpr uint32_t kSpeedConversionsPerRun = kSpeedConversions / kSpeedRuns;
static_assert(kSpeedRuns % 2 == 1 && kSpeedConversionsPerRun * kSpeedRuns == kSpeedConversions);
// Requested when the timer does not tell its capabilities: its finest period
// on every system the program runs on.
inline constexpr uint32_t kFallbackTimerPeriodMs = 1;

inline constexpr const char* kTimeCapsErrorText =
    "Error gathering time capabilities of this machine";
inline constexpr const char* kBeginPeriodErrorText =
    "Error setting the time resolution for multimedia timer";
inline constexpr const char* kEndPeriodErrorText = "Error reseting MMTimer resolution";

// The "Measure speed PC" notice shown while the measurement runs. The window
// layer supplies it; Show() must get it painted before the measurement keeps
// the user-interface thread busy.
class SpeedNotice {
  public:
    virtual ~SpeedNotice() = default;
    virtual void Show() = 0;
    virtual void Close() = 0;
};

using SpeedNoticeFactory = std::function<std::unique_ptr<SpeedNotice>()>;

// Sets what creates the notice; none by default (then no notice is shown).
// Returns the previous factory.
SpeedNoticeFactory SetSpeedNoticeFactory(SpeedNoticeFactory factory);

void MeasureSamplingSpeed(CScopeDoc* pDoc);

// Microseconds per conversion from the elapsed milliseconds of each run: the
// median run's time over its conversions.
float MedianSamplePeriod(const uint32_t (&elapsedMs)[kSpeedRuns]);
