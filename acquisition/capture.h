#pragma once
// The capture thread: waits for a sweep request, searches for the trigger,
// takes the sweep, publishes it and reports it.

#include "platform/event.h"

#include <cstdint>
#include <mutex>

class CScopeDoc;

// The thread's body; returns 0 when it leaves. A stop request is seen at the
// next wake-up, and also within a few thousand port accesses during a sweep.
uint32_t CaptureThreadProc(CScopeDoc* pDoc);

// Starts CaptureThreadProc on a new thread and stores it in m_pCaptureThread.
// Does nothing when the document already has a capture thread.
void StartCaptureThread(CScopeDoc& doc);

// The stop protocol: stop event, then a start request to wake the thread, then
// waits until it has left (it sets the exited event as it goes) and joins it.
// Does nothing when no thread runs. Returns promptly even in the middle of a
// long sweep. Not to be called while this thread holds a PortClaim.
void StopCaptureThread(CScopeDoc& doc);

// The port, taken from the capture thread for a tool that drives it itself.
class PortClaim {
  public:
    // The idle wait's result: kWaitObject0 when the port is the caller's.
    uint32_t WaitResult() const { return m_nWaitResult; }
    bool Granted() const { return m_nWaitResult == platform::kWaitObject0; }

  private:
    friend PortClaim ClaimPortFromCapture(CScopeDoc& doc);
    PortClaim(uint32_t waitResult, std::unique_lock<std::mutex> lock)
        : m_nWaitResult(waitResult), m_lock(std::move(lock)) {}
    uint32_t m_nWaitResult;
    std::unique_lock<std::mutex> m_lock;
};

// For a tool, after it has stopped the run timer: drops a sweep request that
// is still pending, waits without a time limit until the capture thread is
// idle, and keeps sweeps off the port for as long as the claim lives (a
// request that slipped in just before waits until then). Whoever holds a
// claim must not wait for the idle event again until it is released.
PortClaim ClaimPortFromCapture(CScopeDoc& doc);
