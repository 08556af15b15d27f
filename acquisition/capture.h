#pragma once
// The capture thread: waits for a sweep request, searches for the trigger,
// takes the sweep, publishes it and reports it.

#include <cstdint>

class CScopeDoc;

// The thread's body; returns 0 when it leaves.
uint32_t CaptureThreadProc(CScopeDoc* pDoc);

// Starts CaptureThreadProc on a new thread and stores it in m_pCaptureThread.
// Does nothing when the document already has a capture thread.
void StartCaptureThread(CScopeDoc& doc);

// The stop protocol: stop event, then a start request to wake the thread, then
// the wait for the exited event; then the thread is joined. Does nothing when
// no thread runs. Returns promptly even in the middle of a long sweep.
void StopCaptureThread(CScopeDoc& doc);
