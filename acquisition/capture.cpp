#include "acquisition/capture.h"

#include "acquisition/scope_doc.h"
#include "acquisition/sweep.h"

namespace {

std::mutex g_hookMutex;
StartTakenHook g_startTakenHook;

void RunStartTakenHook() {
    StartTakenHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_startTakenHook;
    }
    if (hook)
        hook();
}

} // namespace

StartTakenHook SetStartTakenHook(StartTakenHook hook) {
    std::lock_guard lock(g_hookMutex);
    std::swap(hook, g_startTakenHook);
    return hook;
}

uint32_t CaptureThreadProc(CScopeDoc* pDoc) {
    if (!pDoc)
        return 0;
    CScopeDoc& doc = *pDoc;
    for (;;) {
        if (platform::WaitForSingleObject(doc.m_hStartEvent, platform::kInfinite) !=
            platform::kWaitObject0)
            break;
        RunStartTakenHook();
        if (platform::WaitForSingleObject(doc.m_hStopEvent, 0) == platform::kWaitObject0)
            break;
        if (RunSweep(doc) == SweepEnd::kStopped)
            break;
    }
    platform::SetEvent(doc.m_hExitedEvent);
    return 0;
}

void StartCaptureThread(CScopeDoc& doc) {
    if (doc.m_pCaptureThread)
        return;
    doc.m_pCaptureThread = std::make_unique<std::thread>(CaptureThreadProc, &doc);
}

void StopCaptureThread(CScopeDoc& doc) {
    if (!doc.m_pCaptureThread)
        return;
    platform::SetEvent(doc.m_hStopEvent);
    platform::SetEvent(doc.m_hStartEvent);
    // Joining waits for the thread to leave even when someone else has already
    // taken its exited signal.
    doc.m_pCaptureThread->join();
    doc.m_pCaptureThread.reset();
    // What is left of the protocol must not start or stop a later thread.
    platform::ResetEvent(doc.m_hStartEvent);
    platform::ResetEvent(doc.m_hStopEvent);
    platform::ResetEvent(doc.m_hExitedEvent);
}

PortClaim ClaimPortFromCapture(CScopeDoc& doc) {
    // A thread that is gone cannot take a request between a look at the idle
    // event and the first port access, whatever it was doing when asked.
    const bool captureRan = doc.m_pCaptureThread != nullptr;
    StopCaptureThread(doc);
    // Dropped even where no thread ran, so that none started later takes it.
    platform::ResetEvent(doc.m_hStartEvent);
    // The sweep under way or asked for, if any, will not come.
    doc.m_Samples.CaptureDropped(
        "the port was taken (a tool, the roll or a change of signal source)");
    // Every sweep sets the idle event as it ends, cut short or not; with no
    // thread left to set it later, a look tells all there is to know.
    const uint32_t result = platform::WaitForSingleObject(doc.m_hIdleEvent, 0);
    if (result != platform::kWaitObject0)
        return PortClaim(doc, captureRan, result, {});
    return PortClaim(doc, captureRan, result, std::unique_lock(PortSequenceMutex()));
}

PortClaim::~PortClaim() {
    if (m_lock.owns_lock())
        m_lock.unlock();
    if (m_bRestartCapture)
        StartCaptureThread(m_doc);
}
