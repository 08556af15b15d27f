#include "acquisition/capture.h"

#include "acquisition/scope_doc.h"
#include "acquisition/sweep.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The port's owner through a claim: the state every claim checks.
std::mutex g_ownerMutex;
std::condition_variable g_ownerGone;
std::optional<std::string> g_portOwner;
// How often a sweep kept waiting by a claim looks for its stop request.
constexpr std::chrono::milliseconds kClaimedPollInterval{10};

std::optional<std::string> TakePortOwnership(const char* who) {
    std::lock_guard lock(g_ownerMutex);
    if (g_portOwner)
        return g_portOwner;
    g_portOwner = who;
    return std::nullopt;
}

void GivePortOwnershipBack() {
    {
        std::lock_guard lock(g_ownerMutex);
        g_portOwner.reset();
    }
    g_ownerGone.notify_all();
}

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

std::optional<std::string> PortClaimedBy() {
    std::lock_guard lock(g_ownerMutex);
    return g_portOwner;
}

bool WaitWhilePortClaimed(platform::EventHandle& stop) {
    std::unique_lock lock(g_ownerMutex);
    while (!g_ownerGone.wait_for(lock, kClaimedPollInterval, [] { return !g_portOwner; })) {
        if (platform::WaitForSingleObject(stop, 0) == platform::kWaitObject0) {
            platform::SetEvent(stop); // the look took it; the caller's look comes next
            return false;
        }
    }
    return true;
}

PortClaim ClaimPortFromCapture(CScopeDoc& doc, const char* who) {
    // One owner at a time: a second claim is refused before it touches the
    // capture thread, which the first owner stopped already.
    if (const std::optional<std::string> owner = TakePortOwnership(who))
        return PortClaim(doc, false, platform::kWaitFailed, false,
                         "The port is in use by " + *owner + "; " + who +
                             " cannot have it until that has ended.");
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
    if (result != platform::kWaitObject0) {
        GivePortOwnershipBack();
        return PortClaim(doc, captureRan, result, false,
                         "The port did not come free of the capture thread.");
    }
    return PortClaim(doc, captureRan, result, true, {});
}

PortClaim::~PortClaim() {
    if (m_bOwner)
        GivePortOwnershipBack();
    if (m_bRestartCapture)
        StartCaptureThread(m_doc);
}
