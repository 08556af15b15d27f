#include "shell/shutdown_signals.h"

#include "frame/main_frame.h"
#include "platform/message_box.h"
#include "resources/ids.h"
#include "shell/scope_app.h"

#include <QApplication>

namespace {

// Set when the start-up is over and the event loop takes over; only the
// user-interface thread reads or writes them.
bool g_bStartupOver = false;
// A signal came during the start-up: the program ends once it is over.
bool g_bExitDue = false;

void ExitAsFileExitDoes(CScopeApp& app) {
    if (CMainFrame* frame = app.MainFrame())
        frame->OnCommand(ids::ID_APP_EXIT);
}

} // namespace

void EndOnTerminationSignals(CScopeApp& app) {
    WatchTerminationSignals([&app] {
        if (g_bStartupOver) {
            ExitAsFileExitDoes(app);
            return;
        }
        // Closing the window now would leave the start-up to go on behind
        // it; it finishes instead, and no box of it waits for anyone.
        g_bExitDue = true;
        platform::SetMessageBoxHandler({});
    });
}

int RunUntilExit(CScopeApp& app) {
    g_bStartupOver = true;
    if (g_bExitDue) {
        ExitAsFileExitDoes(app);
        return kExitOk;
    }
    return QApplication::exec();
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
