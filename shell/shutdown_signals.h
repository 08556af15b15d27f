#pragma once
// A closed terminal, a logout, Ctrl+C or a plain kill end the program the way
// File > Exit does: settings saved when changed, capture thread stopped, port
// released. The signal handler itself only writes one byte to a pipe; the
// user-interface thread reads it and does the rest.

#include <functional>

class CScopeApp;

// Watches SIGINT, SIGTERM and SIGHUP for the running application.
void EndOnTerminationSignals(CScopeApp& app);

// The same for a run without a window, from before its start-up: a signal
// cancels every file being written at once (its temporary goes, the old file
// stays), then on the user-interface thread stops the sweep and ends the wait
// under way; the run reports it and exits with kExitInterrupted.
void EndBatchOnTerminationSignals(CScopeApp& app);
// The last of those signals received, or 0.
int CaughtTerminationSignal();

// The mechanism under it: on each of those signals the user-interface thread
// closes whatever modal dialog is open, then runs exit once no modal dialog is
// left. Call once, with the application object existing.
void WatchTerminationSignals(std::function<void()> exit);
// From then on the signal handler also cancels every file write
// (storage::CancelAllWrites), before anything else runs.
void CancelWritesOnTerminationSignals();
