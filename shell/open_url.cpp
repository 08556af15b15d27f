/*
 * Passes addresses to one replaceable handler shared by the process, at first the desktop's URL
 * opener.
 */
#include "shell/open_url.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <utility>

namespace {

void OpenWithDesktop(const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::TolerantMode));
}

OpenUrlHandler& Handler() {
    // Built on first use, so static initialisers elsewhere can call it.
    static OpenUrlHandler handler = OpenWithDesktop;
    return handler;
}

} // namespace

void ShellOpen(const std::string& address) {
    Handler()(address);
}

OpenUrlHandler SetOpenUrlHandler(OpenUrlHandler handler) {
    // An empty std::function would throw when ShellOpen calls it.
    if (!handler)
        handler = OpenWithDesktop;
    return std::exchange(Handler(), std::move(handler));
}
