#include "acquisition/capture.h"

#include "acquisition/scope_doc.h"
#include "acquisition/sweep.h"

uint32_t CaptureThreadProc(CScopeDoc* pDoc) {
    if (!pDoc)
        return 0;
    CScopeDoc& doc = *pDoc;
    for (;;) {
        if (platform::WaitForSingleObject(doc.m_hStartEvent, platform::kInfinite) !=
            platform::kWaitObject0)
            break;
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
    platform::ResetEvent(doc.m_hStartEvent);
    const uint32_t result = platform::WaitForSingleObject(doc.m_hIdleEvent, platform::kInfinite);
    if (result != platform::kWaitObject0)
        return PortClaim(result, {});
    return PortClaim(result, std::unique_lock(PortSequenceMutex()));
}
