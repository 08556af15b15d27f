#include "frame/sweep_done_event.h"

#include <atomic>

namespace {

std::atomic<unsigned> g_nSweepDonePosted{0};

} // namespace

QEvent* NewSweepDoneEvent() {
    auto* event = new QEvent(kSweepDoneEvent);
    g_nSweepDonePosted.fetch_add(1, std::memory_order_release);
    return event;
}

void SeeSweepDoneEvents() {
    g_nSweepDonePosted.load(std::memory_order_acquire);
}
