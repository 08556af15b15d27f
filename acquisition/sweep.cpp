#include "acquisition/sweep.h"

#include "acquisition/capture.h"
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/trigger_search.h"
#include "platform/priority.h"

#include <algorithm>
#include <cmath>

namespace {

SearchEnd RunSearch(const SweepSettings& settings, StopPoll& stop) {
    return settings.nTriggerMode == 1 ? SoftwareTriggerSearch(settings, stop)
                                      : HardwareTriggerSearch(settings, stop);
}

// The search, reported to `report` (when given): running while it runs, and
// whether it fired, with the sweep it begins.
bool Search(const SweepSettings& settings, StopPoll& stop, SampleBuffer* report) {
    if (settings.nTriggerMode != 1 && settings.nTriggerMode != 2) {
        if (report)
            report->SetCaptureTrigger(SweepTrigger::kFreeRunning);
        return true; // free running
    }
    if (report)
        report->SearchStarted();
    const SearchEnd end = RunSearch(settings, stop);
    if (report) {
        report->SearchEnded();
        report->SetCaptureTrigger(end == SearchEnd::kFired ? SweepTrigger::kFired
                                                           : SweepTrigger::kGaveUp);
    }
    return end != SearchEnd::kStopped;
}

// Nothing but the port accesses of each conversion and the store.
bool ReadSamples(uint8_t* dest, uint32_t count, uint16_t W, StopPoll& stop) {
    const auto convert = [dest, W](uint32_t i) {
        dest[i] = ConvertSample(W);
        return true;
    };
    const uint32_t chunk = IterationsPerStopCheck(uint32_t{W} + 2);
    return RunInChunks(count, chunk, stop, convert) == LoopEnd::kFinished;
}

void RaisePriorities(bool highPriorityClass) {
    if (highPriorityClass)
        platform::SetPriorityClass(platform::kHighPriorityClass);
    platform::SetThreadPriority(platform::kThreadPriorityTimeCritical);
}

void RestorePriorities() {
    platform::SetPriorityClass(platform::kNormalPriorityClass);
    platform::SetThreadPriority(platform::kThreadPriorityNormal);
}

} // namespace

std::mutex& PortSequenceMutex() {
    static std::mutex mutex;
    return mutex;
}

namespace {

// The search fills the ring with the samples before the trigger point; the
// sweep goes on from the conversion that fired, without a settling run in
// between, so the samples lie a period apart throughout. Without samples
// before it, the sweep begins as the plain one does.
bool RobustSearchAndCapture(uint8_t* dest, const SweepSettings& settings, StopPoll& stop,
                            SampleBuffer* report, TriggerHistory& history) {
    const uint32_t N = settings.nSampleCount;
    const uint16_t W = settings.nWaitCycles;
    const uint32_t pre = std::min(settings.robustness.preTriggerSamples, N);
    PreTriggerRing ring(dest, pre);
    if (report)
        report->SearchStarted();
    const SearchEnd end = RobustSoftwareTriggerSearch(settings, stop, ring, history);
    if (report) {
        report->SearchEnded();
        report->SetCaptureTrigger(end == SearchEnd::kFired ? SweepTrigger::kFired
                                                           : SweepTrigger::kGaveUp);
    }
    if (end == SearchEnd::kStopped)
        return false;
    if (pre == 0) {
        SettleStrobe(W);
    } else {
        if (end == SearchEnd::kFired)
            PortOut(kControlPort, 0xFF); // the closing write the firing conversion left out
        ring.Unroll();
    }
    history.Add(N - pre);
    return ReadSamples(dest + pre, N - pre, W, stop);
}

} // namespace

bool SearchAndCaptureProcessed(uint8_t* dest, float* wide, const SweepSettings& settings,
                               StopPoll& stop, SampleBuffer* report) {
    const AcquireMode mode = settings.acquire;
    if (mode.ConversionsPerSample() <= 1)
        return SearchAndCapture(dest, settings, stop, report);
    if (!Search(settings, stop, report))
        return false;
    const uint16_t W = settings.nWaitCycles;
    SettleStrobe(W);
    if (mode.type == AcquireType::kPeak)
        return ReadPeaks(dest, wide, settings.nSampleCount, mode.count, W, stop);
    return ReadHighResolution(dest, wide, settings.nSampleCount, mode.count, W, stop);
}

WideSamples AverageSweep(SweepAverager& averager, SweepSettings& averagedWith,
                         const SweepSettings& settings, uint8_t* dest, float* wide) {
    if (!SameSweepShape(settings, averagedWith)) {
        averager.Reset();
        averagedWith = settings;
    }
    const uint32_t N = settings.nSampleCount;
    const std::span<const uint8_t> sweep(dest, N);
    // Noise of a code or two must not move the crossing a sweep is lined up on.
    constexpr double kLeastHysteresis = 2.0;
    const double hysteresis = std::max(settings.robustness.hysteresisCodes, kLeastHysteresis);
    const bool rising = settings.nTriggerSlope != 0;
    averager.Add(sweep,
                 FindAlignmentCrossing(sweep, TriggerThreshold(settings), rising, hysteresis),
                 settings.acquire.count);
    const std::span<const float> average = averager.Average();
    if (average.size() != N)
        return WideSamples::kNone; // no sweep with a crossing yet: the sweep as taken
    for (uint32_t i = 0; i < N; ++i) {
        wide[i] = average[i];
        dest[i] = static_cast<uint8_t>(std::lround(average[i]));
    }
    return WideSamples::kValues;
}

bool SearchAndCapture(uint8_t* dest, const SweepSettings& settings, StopPoll& stop,
                      SampleBuffer* report, TriggerHistory* history) {
    if (settings.nTriggerMode == 1 && !settings.robustness.IsPlain()) {
        TriggerHistory fresh;
        return RobustSearchAndCapture(dest, settings, stop, report, history ? *history : fresh);
    }
    if (!Search(settings, stop, report))
        return false;
    SettleStrobe(settings.nWaitCycles);
    return ReadSamples(dest, settings.nSampleCount, settings.nWaitCycles, stop);
}

SweepEnd RunSweep(CScopeDoc& doc) {
    platform::ResetEvent(doc.m_hIdleEvent);
    doc.m_Samples.CaptureStarted();
    // A capture thread started while a claim holds the port keeps off it
    // until the claim has ended.
    if (!WaitWhilePortClaimed(doc.m_hStopEvent)) {
        doc.m_Samples.CaptureDropped("the sweep was stopped before it ended");
        platform::SetEvent(doc.m_hIdleEvent);
        return SweepEnd::kStopped;
    }
    std::unique_lock portLock(PortSequenceMutex());
    RaisePriorities(doc.m_bHighPriorityClass != 0);
    const SweepSettings settings = CopySweepSettings(doc);
    StopPoll stop(doc.m_hStopEvent, GetPortBackend());
    uint8_t* dest = doc.m_Samples.CaptureBuffer();
    float* wide = doc.m_Samples.CaptureWide();
    const bool processed = settings.acquire.ConversionsPerSample() > 1;
    bool completed =
        processed ? SearchAndCaptureProcessed(dest, wide, settings, stop, &doc.m_Samples)
                  : SearchAndCapture(dest, settings, stop, &doc.m_Samples, &doc.m_TriggerHistory);
    const std::string portFailure = stop.PortFailure();
    RestorePriorities();
    portLock.unlock();
    if (!portFailure.empty())
        doc.m_Samples.CaptureDropped("the port failed: " + portFailure);
    else if (!completed)
        doc.m_Samples.CaptureDropped("the sweep was stopped before it ended");
    else if (settings.nSampleCount == 0)
        doc.m_Samples.CaptureDropped("the sweep is empty (a sample buffer of 0)");
    if (!portFailure.empty()) {
        completed = false;
        if (SweepNotifyTarget* target = doc.m_hNotifyWnd.load())
            target->PostPortFailure(portFailure);
    }
    if (completed) {
        // An empty sweep stores nothing: the last one stays on view.
        if (settings.nSampleCount > 0) {
            WideSamples kind = WideSamples::kNone;
            if (settings.acquire.type == AcquireType::kAverage)
                kind = AverageSweep(doc.m_Averager, doc.m_AveragedSettings, settings, dest, wide);
            else if (settings.acquire.type == AcquireType::kHighRes)
                kind = WideSamples::kValues;
            else if (settings.acquire.type == AcquireType::kPeak)
                kind = WideSamples::kPairs;
            // Each stored sample spans the conversions behind it.
            const float period = settings.fSamplePeriod *
                                 static_cast<float>(settings.acquire.ConversionsPerSample());
            doc.m_Samples.Publish(settings.nSampleCount, period, kind);
        }
        if (SweepNotifyTarget* target = doc.m_hNotifyWnd.load())
            target->PostSweepDone();
    }
    platform::SetEvent(doc.m_hIdleEvent);
    if (stop.StopSeen())
        return SweepEnd::kStopped;
    if (!portFailure.empty())
        return SweepEnd::kPortFailed;
    return completed ? SweepEnd::kCompleted : SweepEnd::kStopped;
}
