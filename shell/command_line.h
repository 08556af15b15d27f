#pragma once
// The program's command line: the options, their parsing, and the choice
// between a window on the desktop and a run without one (print, export,
// measure) that needs no display and ends by itself.

#include "acquisition/acquire_mode.h"
#include "analysis/spectrum.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct CommandLineOptions {
    // Printing: page 1 on the default printer, or into a PDF file.
    bool bPrint = false;
    QString printTo;
    // Signal source: a device (/dev/parportN) or an I/O base ("0xdc00").
    QString port;
    bool bSimulate = false;
    // --signal: what the simulated converter's input carries (checked by the
    // parser, a recording read); empty: the calibrator, or the one remembered.
    QString signal;
    // One sweep with the saved settings, then the outputs below.
    bool bOneRecord = false;
    QString exportCsv;
    QString exportPng;
    bool bMeasure = false;
    // The acquisition type of a run (--acquire); none: the remembered one.
    // --one-record then takes as many sweeps as the type needs.
    std::optional<AcquireMode> acquire;
    // How long a one-record run waits for its sweep.
    double timeoutSeconds = 10.0;
    // The SCPI server: "[ADDRESS:]PORT" as given (checked by the parser).
    QString listen;
    // The sweep as a sigrok session (.sr).
    QString exportSr;
    // --list-ports: every port candidate with its state, one a line, then exit.
    bool bListPorts = false;
    // The configuration file (--config); empty: zephtora.cfg in the working folder.
    QString configFile;
    // The spectrum of a sweep taken for it, as CSV, and its window.
    QString exportSpectrum;
    analysis::SpectrumWindow spectrumWindow = analysis::SpectrumWindow::kHann;
    // A recording without a window: samples per second, and how long (0:
    // until SIGINT or SIGTERM).
    QString record;
    uint32_t recordRate = 1000;
    double recordSeconds = 0.0;
    // --log-measurements: the measurement log without a window, a row every
    // logIntervalSeconds for logSeconds (0: until SIGINT or SIGTERM), with
    // the intervals' minimum and maximum where --log-stat asks.
    QString logMeasurements;
    double logIntervalSeconds = 1.0;
    double logSeconds = 0.0;
    bool bLogMinimum = false;
    bool bLogMaximum = false;
    // --measure-speed: the speed measurement again before anything else.
    bool bMeasureSpeed = false;
    // A WAV recording named on the command line: the window opens it after
    // the start-up, as File > Open Recording does.
    QString openRecording;

    // --decode: decoder stacks' stages as given ("uart:baudrate=9600"), in
    // order; decoded from the sweep of --one-record or the stream of
    // --record into --decode-out (standard output when empty), thresholded
    // at --decode-threshold ("LOW,HIGH" volts; empty: the default).
    QStringList decode;
    QString decodeOut;
    QString decodeThreshold;

    // True when the run produces its outputs and exits instead of opening a
    // window for the user.
    bool IsBatchRun() const;
    // True when --listen is the only thing asked of a run without a display:
    // it serves clients until SIGINT or SIGTERM.
    bool IsServerRun(bool hasDisplay) const;
    // Any output of the sweep asked for (all but --record).
    bool IsBatchRunBesidesRecording() const;
};

struct CommandLineParse {
    CommandLineOptions options;
    // Set when the program ends at once: --help, --version or a bad command
    // line. text goes to standard output for status 0, to standard error
    // otherwise.
    bool bExitNow = false;
    int exitStatus = 0;
    QString text;
};

// arguments: the whole command line, the program's name first.
CommandLineParse ParseCommandLine(const QStringList& arguments);

// Whether the environment names a display the windowing system can open.
bool HasDisplay();
// For a batch run without a display: Qt's offscreen platform, chosen before
// the application object exists. An explicit QT_QPA_PLATFORM is kept.
void UseOffscreenPlatformWhenNoDisplay();
// The one line a plain start without a display prints before it exits.
QString NoDisplayMessage();
// Where a display is named and no platform chosen: the windowing system's
// platforms, then Qt's offscreen one, so a display that does not answer ends
// in offscreen instead of an abort. True when it set that list.
bool FallBackToOffscreenWhenDisplayDoesNotAnswer();
// The one line a window start prints when the display named did not answer.
QString DisplayDoesNotAnswerMessage();

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitTimedOut = 3;
// A run without a window stopped by SIGINT, SIGTERM or SIGHUP.
inline constexpr int kExitInterrupted = 4;
