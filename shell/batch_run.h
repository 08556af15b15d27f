#pragma once
// A run without a window: after the normal start-up, the outputs the command
// line asks for, in a fixed order (the sweep first, then the files and the
// measurements taken from it, then the print), and an exit status.

#include "decode/decode_sweep.h"
#include "shell/command_line.h"

#include <QString>

class CScopeApp;

struct BatchOutcome {
    int status = kExitOk;
    QString error; // one line naming the cause, when status is not kExitOk
};

// Runs every output asked for; returns the program's exit status: 0 only when
// every output was written. Failures are reported on standard error. The CSV,
// the picture and the measurements always describe a sweep taken for them
// (as --one-record does), never the demo signal. A termination signal ends
// the run after the step under way with kExitInterrupted and one line.
int RunBatch(CScopeApp& app, const CommandLineOptions& options);

// True when an output describes the sweep, so the run takes one first.
bool BatchNeedsSweep(const CommandLineOptions& options);

// The steps, one per output. Each reports its own failure in its outcome.
BatchOutcome BatchOneRecord(CScopeApp& app, const CommandLineOptions& options);
BatchOutcome BatchExportCsv(CScopeApp& app, const CommandLineOptions& options);
BatchOutcome BatchExportPng(CScopeApp& app, const CommandLineOptions& options);
BatchOutcome BatchMeasure(CScopeApp& app, const CommandLineOptions& options);
BatchOutcome BatchPrint(CScopeApp& app, const CommandLineOptions& options);
BatchOutcome BatchExportSr(CScopeApp& app, const CommandLineOptions& options);
// A print alone prints the start-up picture: the demo signal, or without the
// demo the first sweep once it has arrived.
BatchOutcome BatchFirstSweep(CScopeApp& app, const CommandLineOptions& options);
BatchOutcome BatchExportSpectrum(CScopeApp& app, const CommandLineOptions& options);
// --decode: the sweep's decoded rows as CSV; a decoder or option the library
// refuses, or a missing library, is a usage error (kExitUsage).
BatchOutcome BatchDecode(CScopeApp& app, const CommandLineOptions& options);
// The rows as CSV into --decode-out, or onto standard output.
BatchOutcome WriteDecodedRows(const CommandLineOptions& options,
                              const std::vector<decode::DecodedRow>& rows);

// --measure-speed: the speed measurement again, its period on standard output.
BatchOutcome BatchMeasureSpeed(CScopeApp& app, const CommandLineOptions& options);

// --log-measurements: a row of the measurements each --interval until
// --duration has passed or SIGINT or SIGTERM came, then one summary line.
BatchOutcome BatchLogMeasurements(CScopeApp& app, const CommandLineOptions& options);

// --record: the roll into the file until the duration has passed or SIGINT
// or SIGTERM came, then one summary line on standard output.
BatchOutcome BatchRecord(CScopeApp& app, const CommandLineOptions& options);
