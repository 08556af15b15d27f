// --listen: the SCPI server started from the command line.

#include "remote/listen_address.h"
#include "remote/remote_control.h"
#include "remote/scpi_server.h"
#include "shell/scope_app.h"

#include <cstdio>

namespace {

void PrintLine(const QString& text) {
    std::fprintf(stderr, "zephtora: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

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
    if (!scpi::IsLoopbackAddress(address->address))
        PrintLine(QStringLiteral("warning: %1 is reachable from other machines: anyone who can "
                                 "reach it can control the oscilloscope.")
                      .arg(where));
    return true;
}
