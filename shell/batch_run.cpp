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
    // The spectrum is of a sweep taken for it, never of the demo signal.
    const bool takeSweep = options.bOneRecord || !options.exportSpectrum.isEmpty();
    if (takeSweep) {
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
    step(!options.exportSpectrum.isEmpty(), BatchExportSpectrum);
    step(options.bMeasure, BatchMeasure);
    step(options.bPrint || !options.printTo.isEmpty(), BatchPrint);
    return status;
}
