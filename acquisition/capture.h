#pragma once
// The capture thread: waits for a sweep request, searches for the trigger,
// takes the sweep, publishes it and reports it.

#include "platform/event.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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
// long sweep, which is then cut short and neither published nor reported. A
// request still pending is dropped. Not to be called while this thread holds
// a PortClaim.
void StopCaptureThread(CScopeDoc& doc);

// The port, taken from the capture thread for whoever drives it itself (the
// hardware tools, a change of the signal source, the roll). The port has one
// owner at a time, kept as a state, not as a lock held for as long as the
// claim lives (a roll's claim lasts through the window's event loop): a
// second claim while one lives is refused at once, with the owner named,
// whichever thread asks. While the claim lives no capture thread runs; when
// it ends, a capture thread that ran before starts again, waiting for a
// request.
class PortClaim {
  public:
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;
    ~PortClaim();

    // The idle check's result: kWaitObject0 when the port is the caller's.
    uint32_t WaitResult() const { return m_nWaitResult; }
    bool Granted() const { return m_bOwner; }
    // Why the port is not the caller's: "" when it is.
    const std::string& Refusal() const { return m_refusal; }

  private:
    friend PortClaim ClaimPortFromCapture(CScopeDoc& doc, const char* who);
    PortClaim(CScopeDoc& doc, bool restartCapture, uint32_t waitResult, bool owner,
              std::string refusal)
        : m_doc(doc), m_bRestartCapture(restartCapture), m_nWaitResult(waitResult), m_bOwner(owner),
          m_refusal(std::move(refusal)) {}

    CScopeDoc& m_doc;
    bool m_bRestartCapture;
    uint32_t m_nWaitResult;
    bool m_bOwner;
    std::string m_refusal;
};

// For a tool or a source change, after the run timer has stopped: when the
// port has an owner already, refuses at once and changes nothing. Otherwise
// stops the capture thread (a sweep under way is cut short within one stop
// check, and a pending request is dropped), so that no sweep can start
// between a look at the idle event and the use of the port; then checks the
// idle event and, when it is set, makes who the port's owner for as long as
// the claim lives.
PortClaim ClaimPortFromCapture(CScopeDoc& doc, const char* who = "a tool");

// Who holds the port through a claim now; nothing when nobody does.
std::optional<std::string> PortClaimedBy();

// A sweep's thread: returns once no claim holds the port (at once when none
// does), or false as soon as stop is set (it is left set for the caller's own
// look). Keeps a capture thread that someone started during a claim off the
// port without any lock held across the claim.
bool WaitWhilePortClaimed(platform::EventHandle& stop);

// Runs on the capture thread each time it has taken a start request, before
// it looks for a stop and begins the sweep: lets a test hold the thread at
// exactly that point. Returns the hook it replaces; an empty one does nothing.
using StartTakenHook = std::function<void()>;
StartTakenHook SetStartTakenHook(StartTakenHook hook);
