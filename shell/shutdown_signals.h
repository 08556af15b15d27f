#pragma once
// A closed terminal, a logout, Ctrl+C or a plain kill end the program the way
// File > Exit does: settings saved when changed, capture thread stopped, port
// released. The signal handler itself only writes one byte to a pipe; the
// user-interface thread reads it and does the rest.

#include <functional>

class CScopeApp;

// Watches SIGINT, SIGTERM and SIGHUP for a run with a window, from before its
// start-up. A signal during the start-up closes the box that waits, if one
// does, lets the rest of the start-up run without waiting for any click (its
// boxes go to standard error), and ends the program right after it; one
// later ends it as File > Exit does.
void EndOnTerminationSignals(CScopeApp& app);
// After the start-up of a run with a window: the framework's event loop until
// the program ends, or the end at once where a signal came during the
// start-up. Returns the exit status.
int RunUntilExit(CScopeApp& app);

// The same for a run without a window, from before its start-up: a signal
// cancels every file being written at once (its temporary goes, the old file
// stays), then on the user-interface thread stops the sweep and ends the wait
// under way; the run reports it and exits with kExitInterrupted.
void EndBatchOnTerminationSignals(CScopeApp& app);
// The last of those signals received, or 0.
int CaughtTerminationSignal();

// The mechanism under it: on each of those signals the user-interface thread
// closes whatever modal dialog is open, then runs exit once no modal dialog is
// left. Call with the application object existing; a later call replaces the
// exit (a step that waits in an event loop of its own), the handlers stay.
void WatchTerminationSignals(std::function<void()> exit);
// From then on the signal handler also cancels every file write
// (storage::CancelAllWrites), before anything else runs.
void CancelWritesOnTerminationSignals();
