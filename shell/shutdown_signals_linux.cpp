#include "shell/shutdown_signals.h"

#include "storage/atomic_file.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Written by the handler, read on the user-interface thread.
int g_signalPipe[2] = {-1, -1};
// Lock-free, so the handler may touch them.
std::atomic<int> g_nCaughtSignal{0};
std::atomic<bool> g_bCancelWrites{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void OnTerminationSignal(int signal) {
    const int savedErrno = errno;
    if (g_bCancelWrites.load(std::memory_order_relaxed))
        storage::CancelAllWrites();
    g_nCaughtSignal.store(signal, std::memory_order_relaxed);
    const char byte = static_cast<char>(signal);
    // Non-blocking: a full pipe already holds a request, nothing is lost.
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// Modal dialogs run event loops of their own; each is closed and the exit
// waits until their loops have returned, so no dialog's code runs on after
// the frame has shut down.
void ExitWhenNoModalDialog(const std::function<void()>& exit) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // A box without an escape button refuses a close; it is dismissed all the same.
        if (!modal->close()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->hide();
        }
        QTimer::singleShot(0, qApp, [exit] { ExitWhenNoModalDialog(exit); });
        return;
    }
    exit();
}

// What a signal runs: the exit of the latest watch.
std::function<void()>& CurrentExit() {
    static std::function<void()> exit;
    return exit;
}

} // namespace

void WatchTerminationSignals(std::function<void()> exit) {
    CurrentExit() = std::move(exit);
    if (g_signalPipe[0] >= 0 || ::pipe(g_signalPipe) != 0)
        return;
    for (int fd : g_signalPipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        ExitWhenNoModalDialog(CurrentExit());
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void CancelWritesOnTerminationSignals() {
    g_bCancelWrites.store(true, std::memory_order_relaxed);
}

int CaughtTerminationSignal() {
    return g_nCaughtSignal.load(std::memory_order_relaxed);
}
