/*
 * Runs the outputs of a run without a window in a fixed order and turns their outcomes into one
 * exit status. The speed measurement comes first; a recording or a measurement log then takes the
 * rest of the run for itself. Otherwise a sweep is taken when something needs it, and the output
 * steps follow one by one. A failed sweep ends the run, but a failed output step lets the later
 * ones go on. A termination signal caught on that path decides the exit status, whatever failed
 * before it.
 */
#include "shell/batch_run.h"

#include "shell/shutdown_signals.h"

#include <csignal>
#include <cstdio>

namespace {

void ReportFailure(const BatchOutcome& outcome) {
    const QByteArray line = QStringLiteral("zephtora: %1\n").arg(outcome.error).toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

QString SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
#ifdef SIGHUP
    case SIGHUP:
        return QStringLiteral("SIGHUP");
#endif
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

// The one line of a run that a signal stopped; what it had not finished
// writing was cancelled, so no part of it is left.
int Interrupted(int signal) {
    ReportFailure({kExitInterrupted,
                   QStringLiteral("stopped by %1; outputs not yet complete were not written")
                       .arg(SignalName(signal))});
    return kExitInterrupted;
}

} // namespace

bool BatchNeedsSweep(const CommandLineOptions& options) {
    // Printing is left out because RunBatch makes do with BatchFirstSweep for it, and decoding
    // because the parser takes --decode only together with --one-record or --record.
    return options.bOneRecord || !options.exportCsv.isEmpty() || !options.exportPng.isEmpty() ||
           !options.exportSr.isEmpty() || !options.exportSpectrum.isEmpty() || options.bMeasure;
}

int RunBatch(CScopeApp& app, const CommandLineOptions& options) {
    // First: every sweep and recording that follows is timed by its period.
    if (options.bMeasureSpeed) {
        const BatchOutcome speed = BatchMeasureSpeed(app, options);
        if (speed.status != kExitOk) {
            ReportFailure(speed);
            return speed.status;
        }
    }
    if (!options.record.isEmpty()) {
        const BatchOutcome recording = BatchRecord(app, options);
        if (recording.status != kExitOk)
            ReportFailure(recording);
        return recording.status;
    }
    if (!options.logMeasurements.isEmpty()) {
        const BatchOutcome log = BatchLogMeasurements(app, options);
        if (log.status != kExitOk)
            ReportFailure(log);
        return log.status;
    }
    if (const int signal = CaughtTerminationSignal())
        return Interrupted(signal);
    const bool print = options.bPrint || !options.printTo.isEmpty();
    if (BatchNeedsSweep(options) || print) {
        // Without its sweep none of the outputs would show what was asked for.
        const BatchOutcome sweep =
            BatchNeedsSweep(options) ? BatchOneRecord(app, options) : BatchFirstSweep(app, options);
        // Asked before the sweep's own status, so that a sweep which failed while a signal came
        // counts as interrupted.
        if (const int signal = CaughtTerminationSignal())
            return Interrupted(signal);
        if (sweep.status != kExitOk) {
            ReportFailure(sweep);
            return sweep.status;
        }
    }
    int status = kExitOk;
    int signal = 0;
    // Runs one step and keeps the first failure: when the CSV and then the picture fail, both are
    // reported but the CSV's status is returned. Once signal is set, the steps that are left do
    // nothing.
    const auto step = [&](bool wanted, BatchOutcome (*run)(CScopeApp&, const CommandLineOptions&)) {
        if (!wanted || signal != 0)
            return;
        const BatchOutcome outcome = run(app, options);
        // A write the signal cancelled is not a failure of its own.
        if ((signal = CaughtTerminationSignal()) != 0)
            return;
        if (outcome.status == kExitOk)
            return;
        ReportFailure(outcome);
        if (status == kExitOk)
            status = outcome.status;
    };
    step(!options.exportCsv.isEmpty(), BatchExportCsv);
    step(!options.exportSr.isEmpty(), BatchExportSr);
    step(!options.exportPng.isEmpty(), BatchExportPng);
    step(!options.exportSpectrum.isEmpty(), BatchExportSpectrum);
    step(options.bMeasure, BatchMeasure);
    // A recording is decoded inside BatchRecord as its blocks arrive; this step is for the sweep.
    step(!options.decode.isEmpty() && options.record.isEmpty(), BatchDecode);
    step(print, BatchPrint);
    return signal != 0 ? Interrupted(signal) : status;
}
