#pragma once
// The program's command line: the options, their parsing, and the choice
// between a window on the desktop and a run without one (print, export,
// measure) that needs no display and ends by itself.

#include <QString>
#include <QStringList>
#include <cstdint>

struct CommandLineOptions {
    // Printing: page 1 on the default printer, or into a PDF file.
    bool bPrint = false;
    QString printTo;
    // Signal source: a device (/dev/parportN) or an I/O base ("0xdc00").
    QString port;
    bool bSimulate = false;
    // One sweep with the saved settings, then the outputs below.
    bool bOneRecord = false;
    QString exportCsv;
    QString exportPng;
    bool bMeasure = false;
    // How long a one-record run waits for its sweep.
    double timeoutSeconds = 10.0;
    // A recording without a window: samples per second, and how long (0:
    // until SIGINT or SIGTERM).
    QString record;
    uint32_t recordRate = 1000;
    double recordSeconds = 0.0;

    // True when the run produces its outputs and exits instead of opening a
    // window for the user.
    bool IsBatchRun() const;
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

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitTimedOut = 3;
