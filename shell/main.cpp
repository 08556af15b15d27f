// The executable: the command line, then the application object on the
// framework's message loop, or a run without a window that ends by itself.

#include "frame/qt_message_box.h"
#include "frame/speed_dlg.h"
#include "frame/trend_plot_library.h"
#include "shell/batch_run.h"
#include "shell/command_line.h"
#include "shell/privileged_start.h"
#include "shell/scope_app.h"
#include "shell/shutdown_signals.h"
#include "storage/recording_file.h"

#include "decode/decode_library.h"

#include <QApplication>
#include <cstdio>
#include <filesystem>

namespace {

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QtMessageHandler g_qtDefaultHandler = nullptr;

// A run from a script reports on standard error only what the program itself
// says; the toolkit's notes about the platform it runs on (no window manager,
// no runtime directory, and the like) would bury that. Its errors still pass.
void BatchMessageHandler(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
        return;
    if (g_qtDefaultHandler)
        g_qtDefaultHandler(type, context, message);
}

int Print(std::FILE* stream, const QString& text) {
    QByteArray bytes = text.toLocal8Bit();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    std::fputs(bytes.constData(), stream);
    return 0;
}

// Where the process can hold capabilities, the source is settled and they are
// given up before the toolkit exists. Windows has none to give up, and there
// the port-access driver's message box needs the toolkit, so the source is
// settled in the start-up as before.
#ifdef _WIN32
constexpr bool kSettleSourceBeforeToolkit = false;
#else
constexpr bool kSettleSourceBeforeToolkit = true;
#endif

} // namespace

int main(int argc, char** argv) {
    // Before anything can write: a file-size limit is then an ordinary write
    // error (one message, the old file kept, no temporary left) instead of a
    // signal that ends the program mid-write.
    storage::IgnoreFileSizeSignal();
    const CommandLineParse parsed = ParseCommandLine(ArgumentsOf(argc, argv));
    if (parsed.bExitNow) {
        Print(parsed.exitStatus == kExitOk ? stdout : stderr, parsed.text);
        return parsed.exitStatus;
    }
    const CommandLineOptions& options = parsed.options;
    if (options.bListPorts)
        return ListPorts(SystemPorts(), stdout);
    const bool batch = options.IsBatchRun();
    const bool server = options.IsServerRun(HasDisplay());
    if (batch || server) {
        // A run from a script or a remote shell: nothing may wait for a click,
        // so boxes keep the default handler, which writes to standard error.
        UseOffscreenPlatformWhenNoDisplay();
        g_qtDefaultHandler = qInstallMessageHandler(BatchMessageHandler);
    } else if (!HasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // A port named on the command line is checked first: why it cannot
        // be used matters more to its user than the missing display.
        if (!options.port.isEmpty()) {
            std::string failure;
            SystemPortAccess(options, SystemPorts(), failure);
            if (!failure.empty()) {
                Print(stderr, QStringLiteral("zephtora: %1").arg(QString::fromStdString(failure)));
                return kExitFailure;
            }
        }
        Print(stderr, NoDisplayMessage());
        return kExitFailure;
    }

    SettledSource settled;
    if (kSettleSourceBeforeToolkit) {
        settled = SettleSourceThenDropPrivileges(options, SystemPorts());
        if (settled.dropError) {
            // Going on would load the toolkit's plugins with raw port access,
            // or as root for a user who did not log in as root.
            Print(stderr, QStringLiteral("zephtora: the privileges needed for the port could not "
                                         "be given up (%1); not starting.")
                              .arg(QString::fromLocal8Bit(settled.dropFailure.c_str())));
            return kExitFailure;
        }
    }

    // A display that does not answer leaves Qt's offscreen platform in place
    // of aborting; its notes about the failed connection stay quiet.
    const bool fallBack = FallBackToOffscreenWhenDisplayDoesNotAnswer();
    if (fallBack && !batch)
        g_qtDefaultHandler = qInstallMessageHandler(BatchMessageHandler);
    QApplication application(argc, argv);
    if (fallBack && !batch) {
        qInstallMessageHandler(g_qtDefaultHandler);
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            Print(stderr, DisplayDoesNotAnswerMessage());
            return kExitFailure;
        }
    }
    QApplication::setApplicationVersion(QStringLiteral(ZT_VERSION));
    // Only where to look: the decoding and trend plugins are loaded on first use.
    const std::filesystem::path programFolder =
        QCoreApplication::applicationDirPath().toStdU16String();
    decode::SetPluginCandidates(decode::PluginCandidates(programFolder));
    trend::SetPluginCandidates(trend::PluginCandidates(programFolder));
    if (!batch && !server)
        InstallQtMessageBoxHandler();
    InstallSpeedNotice();
    CScopeApp theApp;
    theApp.SetCommandLine(options);
    if (kSettleSourceBeforeToolkit)
        theApp.UseSettledSource(settled.source, settled.failure);
    // Watched from before the start-up: a signal during it ends the run too,
    // with a window or without.
    if (batch)
        EndBatchOnTerminationSignals(theApp);
    else
        EndOnTerminationSignals(theApp);
    if (!theApp.InitInstance(QApplication::arguments().mid(1)))
        return batch ? kExitFailure : theApp.ExitStatus();
    if (!options.listen.isEmpty()) {
        if (!StartCommandLineServer(theApp, options.listen))
            return kExitFailure;
    } else if (!batch) {
        StartRememberedServer(theApp);
    }
    if (batch)
        return RunBatch(theApp, options);
    return RunUntilExit(theApp);
}
