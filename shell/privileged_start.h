#pragma once
// The part of the start-up that may run privileged. The signal source is
// settled first (direct I/O is granted to this thread and the threads it
// starts later); then every capability is given up, before the toolkit exists:
// QApplication loads its platform plugins from paths the user controls
// (QT_PLUGIN_PATH), and nothing of that may run with raw port access.

#include "acquisition/port_access.h"
#include "frame/main_frame.h"
#include "shell/command_line.h"

#include <cstdio>
#include <string>

struct SettledSource {
    LiveSource source;
    std::string failure; // the port named on the command line, and why it cannot be used
    int dropError = 0;   // errno of a capability drop that failed, 0 when none
};

// Settles the source as the start-up does (see SystemPortAccess), then drops
// every capability. Call it while the process has no other thread.
SettledSource SettleSourceThenDropPrivileges(const CommandLineOptions& options, PortSystem& system);

// --list-ports: every candidate with its state, one a line, on out. Opens no
// source for good and needs no display. Returns the exit status (0).
int ListPorts(PortSystem& system, std::FILE* out);
