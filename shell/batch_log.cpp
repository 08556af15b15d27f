// --log-measurements: the measurement log without a window. The scope runs
// (live sweeps, as Run does) and a row goes to the file each interval until
// --duration has passed, SIGINT or SIGTERM came or the file could take no
// more; then one summary line. With --listen, SCPI clients are served
// meanwhile (the loop below is the program's own).

#include "frame/main_frame.h"
#include "frame/measurement_log_control.h"
#include "frame/measurement_tracker.h"
#include "shell/batch_run.h"
#include "shell/scope_app.h"
#include "shell/shutdown_signals.h"

#include <QEventLoop>
#include <QPointer>
#include <cstdio>

BatchOutcome BatchLogMeasurements(CScopeApp& app, const CommandLineOptions& options) {
    CMainFrame* frame = app.MainFrame();
    CMeasurementTracker* tracker = frame ? CMeasurementTracker::Of(*frame) : nullptr;
    if (!tracker)
        return {kExitFailure, QStringLiteral("the main window did not start")};
    MeasurementLogRequest request;
    request.file = options.logMeasurements;
    request.intervalSeconds = options.logIntervalSeconds;
    request.durationSeconds = options.logSeconds;
    request.plan.minimum = options.bLogMinimum;
    request.plan.maximum = options.bLogMaximum;
    std::string error;
    auto log = MeasurementLogControl::Start(*tracker, request, &error);
    if (!log)
        return {kExitFailure, QString::fromStdString(error)};

    QEventLoop loop;
    log->onEnded = [&loop] { loop.quit(); };
    // The watch outlives this function: a late signal must find no loop.
    WatchTerminationSignals([target = QPointer<QEventLoop>(&loop)] {
        if (target)
            target->quit();
    });
    frame->OnRun();
    if (log->Active() && !CaughtTerminationSignal())
        loop.exec();
    frame->OnHold();
    log->Stop();

    std::printf("%llu rows written to %s\n", static_cast<unsigned long long>(log->Log().Rows()),
                options.logMeasurements.toLocal8Bit().constData());
    std::fflush(stdout);
    if (log->Log().Stopped())
        return {kExitFailure, QString::fromStdString(log->Log().Message())};
    return {};
}
