#pragma once
// The part of the start-up that may run privileged. The signal source is
// settled first (direct I/O is granted to this thread and the threads it
// starts later; a ppdev device stays open); then what the port needed is given
// up, before the toolkit exists: a run through sudo or pkexec becomes the user
// who asked, for good, a root login keeps only root's rights to files, anyone
// else keeps no capability. QApplication loads its platform plugins from paths
// the user controls (QT_PLUGIN_PATH), and nothing of that may run with raw
// port access or as root for someone else.

#include "acquisition/port_access.h"
#include "frame/main_frame.h"
#include "platform/privileges_switch.h"
#include "shell/command_line.h"

#include <cstdio>
#include <string>

struct SettledSource {
    LiveSource source;
    std::string failure;     // the port named on the command line, and why it cannot be used
    int dropError = 0;       // errno of the step that failed to give privileges up, 0 when none
    std::string dropFailure; // that step and its error: "setresuid: Operation not permitted"
    platform::PrivilegeOutcome privileges = platform::PrivilegeOutcome::kUnprivileged;
};

// Settles the source as the start-up does (see SystemPortAccess), then gives
// up the privileges (platform::GiveUpPrivileges). Call it while the process
// has no other thread.
SettledSource SettleSourceThenDropPrivileges(const CommandLineOptions& options, PortSystem& system);

// --list-ports: every candidate with its state, one a line, on out. Opens no
// source for good and needs no display. Returns the exit status (0).
int ListPorts(PortSystem& system, std::FILE* out);
