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

// Nothing but the port accesses of each conversion and the store; between
// chunks, the stop check and (when timing is given) how far the sweep has come.
bool ReadSamples(uint8_t* dest, uint32_t count, uint16_t W, StopPoll& stop, SweepTiming* timing) {
    const uint32_t chunk = IterationsPerStopCheck(uint32_t{W} + 2);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t slice = std::min(chunk, count - done);
        uint8_t* const part = dest + done;
        const auto convert = [part, W](uint32_t i) {
            part[i] = ConvertSample(W);
            return true;
        };
        RunInChunks(slice, chunk, stop, convert); // one chunk: no stop check inside
        done += slice;
        if (timing)
            timing->SamplesDone(done);
        if (done < count && stop.Requested())
            return false;
    }
    return true;
}

// The conversions alone are timed: the search and the settling run are not
// part of the N periods the time axis shows.
bool TimedReadSamples(uint8_t* dest, uint32_t count, uint16_t W, StopPoll& stop,
                      SweepTiming* timing) {
    if (timing)
        timing->CaptureBegins(count);
    const bool finished = ReadSamples(dest, count, W, stop, timing);
    if (timing)
        timing->CaptureEnds();
    return finished;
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
                            SampleBuffer* report, SweepTiming* timing, TriggerHistory& history) {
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
    return TimedReadSamples(dest + pre, N - pre, W, stop, timing);
}

} // namespace

bool SearchAndCaptureProcessed(uint8_t* dest, float* wide, const SweepSettings& settings,
                               StopPoll& stop, SampleBuffer* report, SweepTiming* timing) {
    const AcquireMode mode = settings.acquire;
    if (mode.ConversionsPerSample() <= 1)
        return SearchAndCapture(dest, settings, stop, report, timing);
    if (!Search(settings, stop, report))
        return false;
    const uint16_t W = settings.nWaitCycles;
    SettleStrobe(W);
    if (timing)
        timing->CaptureBegins(settings.nSampleCount * mode.ConversionsPerSample());
    const bool finished =
        mode.type == AcquireType::kPeak
            ? ReadPeaks(dest, wide, settings.nSampleCount, mode.count, W, stop)
            : ReadHighResolution(dest, wide, settings.nSampleCount, mode.count, W, stop);
    if (timing)
        timing->CaptureEnds();
    return finished;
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
                      SampleBuffer* report, SweepTiming* timing, TriggerHistory* history) {
    if (settings.nTriggerMode == 1 && !settings.robustness.IsPlain()) {
        TriggerHistory fresh;
        return RobustSearchAndCapture(dest, settings, stop, report, timing,
                                      history ? *history : fresh);
    }
    if (!Search(settings, stop, report))
        return false;
    SettleStrobe(settings.nWaitCycles);
    return TimedReadSamples(dest, settings.nSampleCount, settings.nWaitCycles, stop, timing);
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
    bool completed = processed ? SearchAndCaptureProcessed(dest, wide, settings, stop,
                                                           &doc.m_Samples, &doc.m_SweepTiming)
                               : SearchAndCapture(dest, settings, stop, &doc.m_Samples,
                                                  &doc.m_SweepTiming, &doc.m_TriggerHistory);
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
            // Only the conversions were timed: the pre-trigger samples a
            // robust search kept and the settling run are not among them.
            doc.m_SweepTiming.Judge(doc.m_SweepTiming.Timed(), settings.fSamplePeriod);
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
