#include "shell/batch_run.h"

BatchOutcome BatchPrint(CScopeApp&, const CommandLineOptions&) {
    return {kExitFailure, QStringLiteral("printing is not available in this build")};
}
