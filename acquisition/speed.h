#pragma once
// The sampling-speed measurement: times 700,000 conversions with the
// millisecond timer and stores the microseconds per conversion in
// m_fSamplePeriod, the figure the whole time axis rests on. Runs on the
// user-interface thread, at start-up and after the A/D converter test, while
// the port is the caller's (no sweep may run meanwhile).

#include <cstdint>
#include <functional>
#include <memory>

class CScopeDoc;

inline constexpr uint32_t kSpeedConversions = 700'000;
// Elapsed ms of 700,000 conversions times this is microseconds per conversion.
inline constexpr float kSpeedMsToMicroseconds = 1.0f / 700.0f;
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
