// The executable: the application object on the framework's message loop.

#include "frame/qt_message_box.h"
#include "frame/speed_dlg.h"
#include "shell/scope_app.h"
#include "shell/shutdown_signals.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InstallQtMessageBoxHandler();
    InstallSpeedNotice();
    CScopeApp theApp;
    if (!theApp.InitInstance(QApplication::arguments().mid(1)))
        return 0;
    EndOnTerminationSignals(theApp);
    return QApplication::exec();
}
