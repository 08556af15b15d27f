#include "shell/shutdown_signals.h"

// On Windows a logout or shutdown reaches the frame as a close through the
// window system, which already ends the program as File > Exit does.
void WatchTerminationSignals(std::function<void()>) {}

void CancelWritesOnTerminationSignals() {}

int CaughtTerminationSignal() {
    return 0;
}
