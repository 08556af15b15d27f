#include "shell/batch_run.h"

#include <cstdio>

namespace {

void ReportFailure(const BatchOutcome& outcome) {
    const QByteArray line = QStringLiteral("zephtora: %1\n").arg(outcome.error).toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

} // namespace

int RunBatch(CScopeApp& app, const CommandLineOptions& options) {
    if (!options.record.isEmpty()) {
        const BatchOutcome recording = BatchRecord(app, options);
        if (recording.status != kExitOk)
            ReportFailure(recording);
        return recording.status;
    }
    if (options.bOneRecord) {
        // Without its sweep none of the outputs would show what was asked for.
        const BatchOutcome sweep = BatchOneRecord(app, options);
        if (sweep.status != kExitOk) {
            ReportFailure(sweep);
            return sweep.status;
        }
    }
    int status = kExitOk;
    const auto step = [&](bool wanted, BatchOutcome (*run)(CScopeApp&, const CommandLineOptions&)) {
        if (!wanted)
            return;
        const BatchOutcome outcome = run(app, options);
        if (outcome.status == kExitOk)
            return;
        ReportFailure(outcome);
        if (status == kExitOk)
            status = outcome.status;
    };
    step(!options.exportCsv.isEmpty(), BatchExportCsv);
    step(!options.exportPng.isEmpty(), BatchExportPng);
    step(options.bMeasure, BatchMeasure);
    step(options.bPrint || !options.printTo.isEmpty(), BatchPrint);
    return status;
}
