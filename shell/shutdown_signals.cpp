#include "shell/shutdown_signals.h"

#include "frame/main_frame.h"
#include "resources/ids.h"
#include "shell/scope_app.h"

void EndOnTerminationSignals(CScopeApp& app) {
    WatchTerminationSignals([&app] {
        if (CMainFrame* frame = app.MainFrame())
            frame->OnCommand(ids::ID_APP_EXIT);
    });
}
