#include "acquisition/speed.h"

#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "platform/message_box.h"
#include "platform/mm_timer.h"
#include "platform/priority.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

SpeedNoticeFactory& NoticeFactory() {
    static SpeedNoticeFactory factory;
    return factory;
}

std::unique_ptr<SpeedNotice> ShowNotice() {
    const SpeedNoticeFactory& factory = NoticeFactory();
    std::unique_ptr<SpeedNotice> notice = factory ? factory() : nullptr;
    if (notice)
        notice->Show();
    return notice;
}

void CloseNotice(std::unique_ptr<SpeedNotice> notice) {
    if (notice)
        notice->Close();
}

// The finest period the timer offers. When it cannot tell, the record keeps
// the fallback it was filled with.
uint32_t FinestTimerPeriod() {
    platform::TimeCaps caps{kFallbackTimerPeriodMs, kFallbackTimerPeriodMs};
    if (platform::timeGetDevCaps(&caps, sizeof caps) != platform::kTimerNoError)
        platform::AfxMessageBox(kTimeCapsErrorText);
    return std::min(std::max(caps.wPeriodMin, 0u), caps.wPeriodMax);
}

void RaisePriorities(const CScopeDoc& doc) {
    platform::SetPriorityClass(doc.m_bHighPriorityClass != 0 ? platform::kHighPriorityClass
                                                             : platform::kRealtimePriorityClass);
    platform::SetThreadPriority(platform::kThreadPriorityTimeCritical);
}

void RestorePriorities() {
    platform::SetPriorityClass(platform::kNormalPriorityClass);
    platform::SetThreadPriority(platform::kThreadPriorityNormal);
}

// The sweep's own loop, so that the period measured is the period of a sweep.
void RunTimedConversions(uint16_t W) {
    for (uint32_t i = 0; i < kSpeedConversionsPerRun; ++i)
        ConvertSample(W);
}

// Each run between two readings of the timer; one reading ends a run and
// begins the next, so no conversion goes untimed. The last reading comes
// after the priorities are back, as the single run's did.
void TimeRuns(const CScopeDoc& doc, uint16_t W, uint32_t (&elapsedMs)[kSpeedRuns]) {
    RaisePriorities(doc);
    uint32_t start = platform::timeGetTime();
    for (uint32_t run = 0; run < kSpeedRuns; ++run) {
        RunTimedConversions(W);
        if (run + 1 == kSpeedRuns)
            RestorePriorities();
        const uint32_t end = platform::timeGetTime();
        // Unsigned: a wrap of the count between the readings does no harm.
        elapsedMs[run] = end - start;
        start = end;
    }
}

} // namespace

float MedianSamplePeriod(const uint32_t (&elapsedMs)[kSpeedRuns]) {
    uint32_t sorted[kSpeedRuns];
    std::copy(std::begin(elapsedMs), std::end(elapsedMs), sorted);
    uint32_t* median = sorted + kSpeedRuns / 2;
    std::nth_element(sorted, median, sorted + kSpeedRuns);
    // Divided rather than multiplied by a rounded factor: 300 ms give 3.0 exactly.
    return static_cast<float>(*median) * 1000.0f / static_cast<float>(kSpeedConversionsPerRun);
}

SpeedNoticeFactory SetSpeedNoticeFactory(SpeedNoticeFactory factory) {
    return std::exchange(NoticeFactory(), std::move(factory));
}

void MeasureSamplingSpeed(CScopeDoc* pDoc) {
    if (!pDoc)
        return;
    std::unique_ptr<SpeedNotice> notice = ShowNotice();

    const uint32_t period = FinestTimerPeriod();
    if (platform::timeBeginPeriod(period) != platform::kTimerNoError)
        platform::AfxMessageBox(kBeginPeriodErrorText);

    uint32_t elapsedMs[kSpeedRuns] = {};
    TimeRuns(*pDoc, g_nWaitCycles, elapsedMs);
    pDoc->m_fSamplePeriod = MedianSamplePeriod(elapsedMs);

    if (platform::timeEndPeriod(period) != platform::kTimerNoError)
        platform::AfxMessageBox(kEndPeriodErrorText);

    CloseNotice(std::move(notice));
}
