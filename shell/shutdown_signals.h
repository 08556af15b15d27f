#pragma once
// A closed terminal, a logout, Ctrl+C or a plain kill end the program the way
// File > Exit does: settings saved when changed, capture thread stopped, port
// released. The signal handler itself only writes one byte to a pipe; the
// user-interface thread reads it and does the rest.

#include <functional>

class CScopeApp;

// Watches SIGINT, SIGTERM and SIGHUP for the running application.
void EndOnTerminationSignals(CScopeApp& app);

// The mechanism under it: on each of those signals the user-interface thread
// closes whatever modal dialog is open, then runs exit once no modal dialog is
// left. Call once, with the application object existing.
void WatchTerminationSignals(std::function<void()> exit);
