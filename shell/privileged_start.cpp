/*
 * Runs the two jobs that need the ports before any window exists: settling the signal source and
 * then giving up privileges, or printing the list of candidate sources.
 */
#include "shell/privileged_start.h"

#include "platform/privileges_switch.h"
#include "shell/scope_app.h"

SettledSource SettleSourceThenDropPrivileges(const CommandLineOptions& options,
                                             PortSystem& system) {
    SettledSource settled;
    // Must come first: SystemPortAccess reads the remembered source through a default QSettings,
    // which finds its store by these names.
    SetProfileNames();
    settled.source = SystemPortAccess(options, system, settled.failure);
    const platform::PrivilegeResult given = platform::GiveUpSystemPrivileges();
    settled.dropError = given.error;
    if (given.Failed())
        settled.dropFailure = platform::DescribeFailure(given);
    settled.privileges = given.outcome;
    return settled;
}

int ListPorts(PortSystem& system, std::FILE* out) {
    for (const SourceOption& option : ListSourceOptions(system, SourceRequest{}))
        std::fprintf(out, "%s\n", CandidateLine(option).c_str());
    std::fflush(out);
    // Whatever the ports answered, the list itself is the result.
    return kExitOk;
}
