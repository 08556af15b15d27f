#include "shell/batch_run.h"

namespace {

BatchOutcome NotAvailable(const char* what) {
    return {kExitFailure,
            QStringLiteral("%1 is not available in this build").arg(QString::fromUtf8(what))};
}

} // namespace

BatchOutcome BatchOneRecord(CScopeApp&, const CommandLineOptions&) {
    return NotAvailable("--one-record");
}

BatchOutcome BatchExportCsv(CScopeApp&, const CommandLineOptions&) {
    return NotAvailable("--export-csv");
}

BatchOutcome BatchExportPng(CScopeApp&, const CommandLineOptions&) {
    return NotAvailable("--export-png");
}

BatchOutcome BatchMeasure(CScopeApp&, const CommandLineOptions&) {
    return NotAvailable("--measure");
}
