#include "acquisition/sweep.h"

#include "acquisition/capture.h"
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/trigger_search.h"
#include "platform/priority.h"

#include <algorithm>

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

bool SearchAndCapture(uint8_t* dest, const SweepSettings& settings, StopPoll& stop,
                      SampleBuffer* report, SweepTiming* timing) {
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
    bool completed = SearchAndCapture(doc.m_Samples.CaptureBuffer(), settings, stop, &doc.m_Samples,
                                      &doc.m_SweepTiming);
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
            doc.m_SweepTiming.Judge(settings.nSampleCount, settings.fSamplePeriod);
            doc.m_Samples.Publish(settings.nSampleCount, settings.fSamplePeriod);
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
