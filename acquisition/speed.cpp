#include "acquisition/speed.h"

#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "platform/message_box.h"
#include "platform/mm_timer.h"
#include "platform/priority.h"

#include <algorithm>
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
    for (uint32_t i = 0; i < kSpeedConversions; ++i)
        ConvertSample(W);
}

} // namespace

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

    RaisePriorities(*pDoc);
    const uint32_t t0 = platform::timeGetTime();
    RunTimedConversions(g_nWaitCycles);
    RestorePriorities();
    const uint32_t t1 = platform::timeGetTime();

    // Unsigned: a wrap of the count between the readings does no harm.
    const uint32_t elapsedMs = t1 - t0;
    pDoc->m_fSamplePeriod = static_cast<float>(elapsedMs) * kSpeedMsToMicroseconds;

    if (platform::timeEndPeriod(period) != platform::kTimerNoError)
        platform::AfxMessageBox(kEndPeriodErrorText);

    CloseNotice(std::move(notice));
}
