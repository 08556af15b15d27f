#pragma once
// One requested sweep, as the capture thread takes it: port marked busy,
// priorities raised, settings copied, trigger search, settling run, N
// conversions into the capture buffer, priorities back, the sweep published
// and reported, port marked idle.

#include "acquisition/sample_buffer.h"
#include "acquisition/stop_poll.h"
#include "acquisition/sweep_settings.h"
#include "acquisition/trigger_robustness.h"

#include <cstdint>
#include <mutex>

class CScopeDoc;
class SampleBuffer;
class SweepTiming;

enum class SweepEnd { kCompleted, kStopped, kPortFailed };

// A stop request seen during the sweep ends it early: nothing is published
// or reported, priorities and the idle event are set back all the same. A
// failed port access ends it too (kPortFailed): nothing is published, and the
// failure is reported instead of the sweep.
SweepEnd RunSweep(CScopeDoc& doc);

// The search of the settings' trigger mode (none unless 1 or 2), the settling
// run and the conversions into dest. False when a stop cut it short. report,
// when given, learns while the search runs and how the sweep began; timing,
// when given, times the conversions and follows their progress. With a
// robust software trigger (hysteresis, holdoff, position) the search keeps
// the pre-trigger samples at dest's start and the sweep continues from the
// conversion that fired; history carries the holdoff from sweep to sweep
// (a fresh one when none is given).
bool SearchAndCapture(uint8_t* dest, const SweepSettings& settings, StopPoll& stop,
                      SampleBuffer* report = nullptr, SweepTiming* timing = nullptr,
                      TriggerHistory* history = nullptr);

// A sweep of high resolution or peak detect (settings.acquire): the plain
// search, the settling run, then k conversions behind each sample, their
// mean or their low and high into wide and the rounded value into dest.
// Other types: SearchAndCapture.
bool SearchAndCaptureProcessed(uint8_t* dest, float* wide, const SweepSettings& settings,
                               StopPoll& stop, SampleBuffer* report = nullptr,
                               SweepTiming* timing = nullptr);

// Averaging: adds the captured sweep in dest to the running average (reset
// first when a setting that shapes a sweep changed since averagedWith), and
// writes the average into wide and, rounded, into dest. What the published
// sweep then carries: values, or nothing while no sweep had a crossing.
WideSamples AverageSweep(SweepAverager& averager, SweepSettings& averagedWith,
                         const SweepSettings& settings, uint8_t* dest, float* wide);

// Held by a sweep while it runs its port sequence. A claim of the port does
// not take it: it stops the capture thread and owns the port as a state
// (capture.h), so it is never held across the window's event loop.
std::mutex& PortSequenceMutex();
