#include "shell/shutdown_signals.h"

#include "frame/main_frame.h"
#include "resources/ids.h"
#include "shell/scope_app.h"

#include <QCoreApplication>

void EndOnTerminationSignals(CScopeApp& app) {
    WatchTerminationSignals([&app] {
        if (CMainFrame* frame = app.MainFrame())
            frame->OnCommand(ids::ID_APP_EXIT);
    });
}

void EndBatchOnTerminationSignals(CScopeApp& app) {
    CancelWritesOnTerminationSignals();
    WatchTerminationSignals([&app] {
        // The capture thread stops before anything else goes.
        if (CMainFrame* frame = app.MainFrame())
            frame->ShutDown();
        // Every event loop under way returns (the wait for a sweep).
        QCoreApplication::exit(kExitInterrupted);
    });
}
