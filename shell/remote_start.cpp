// The SCPI server at the start: --listen from the command line, or the one
// the profile remembers.

#include "platform/message_box.h"
#include "remote/listen_address.h"
#include "remote/remote_control.h"
#include "remote/scpi_server.h"
#include "shell/scope_app.h"

#include <QMessageBox>
#include <cstdio>

namespace {

// The temporary byte array lives until fprintf returns, so the pointer from constData() stays
// valid for the call.
void PrintLine(const QString& text) {
    std::fprintf(stderr, "zephtora: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

// Needs the main window's commands bound, since that step installs the remote control. Each
// failure prints one line on stderr and returns false; true means the server is listening.
bool StartCommandLineServer(CScopeApp& app, const QString& listen) {
    std::string why;
    const auto address = scpi::ParseListenAddress(listen.toStdString(), why);
    if (!address) {
        PrintLine(QStringLiteral("--listen: %1.").arg(QString::fromStdString(why)));
        return false;
    }
    CRemoteControl* remote = app.RemoteControl();
    if (!remote) {
        PrintLine(QStringLiteral("the main window did not start"));
        return false;
    }
    QString failure;
    if (!remote->Listen(QString::fromStdString(address->address), address->port, &failure)) {
        PrintLine(failure);
        return false;
    }
    const QString where = remote->Server().ListeningOn();
    PrintLine(QStringLiteral("listening for SCPI commands on %1").arg(where));
    // Judged by the address that was parsed, and only after Listen succeeded, so a failed start
    // prints its reason without this warning. The warning does not change the result.
    if (!scpi::IsLoopbackAddress(address->address))
        PrintLine(QStringLiteral("warning: %1 is reachable from other machines: anyone who can "
                                 "reach it can control the oscilloscope.")
                      .arg(where));
    return true;
}

// Returns nothing because a failure here must not stop the start-up: without a remote control, a
// frame or an enabled setting it does nothing, and a refused Listen only leads to the note.
void StartRememberedServer(CScopeApp& app) {
    CRemoteControl* remote = app.RemoteControl();
    CMainFrame* frame = app.MainFrame();
    if (!remote || !frame)
        return;
    const RemoteControlSetting setting = LoadRemoteControlSetting();
    if (!setting.bEnabled)
        return;
    QString why;
    if (remote->Listen(setting.address, static_cast<quint16>(setting.port), &why))
        return;
    // A note beside the window, not a box that waits: the start-up goes on,
    // and the signals that end the program are watched meanwhile.
    auto* note = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(platform::kAppName),
                                 QStringLiteral("Remote control is off: %1.\n\nTools > Remote "
                                                "control... starts it again, on this port or "
                                                "another.")
                                     .arg(why),
                                 QMessageBox::Ok, frame);
    // The name lets the note be found among the frame's children.
    note->setObjectName(QStringLiteral("remoteControlNote"));
    // No pointer to the note is kept, so it deletes itself when closed; if it is still open when
    // the frame goes, the frame deletes it as its parent.
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->setWindowModality(Qt::NonModal);
    note->show();
}
