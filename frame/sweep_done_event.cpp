/*
 * Makes both capture messages and counts them in one shared atomic. The release increment comes
 * after the event is built, so a thread whose acquire load sees that count also sees the finished
 * event.
 */
#include "frame/sweep_done_event.h"

#include <atomic>
#include <utility>

namespace {

std::atomic<unsigned> g_nSweepDonePosted{0};

} // namespace

QEvent* NewSweepDoneEvent() {
    auto* event = new QEvent(kSweepDoneEvent);
    g_nSweepDonePosted.fetch_add(1, std::memory_order_release);
    return event;
}

void SeeSweepDoneEvents() {
    // The value is of no interest; the load is there for its ordering.
    g_nSweepDonePosted.load(std::memory_order_acquire);
}

PortFailureEvent::PortFailureEvent(std::string what)
    : QEvent(EventType()), m_what(std::move(what)) {}

QEvent::Type PortFailureEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent* NewPortFailureEvent(const std::string& what) {
    auto* event = new PortFailureEvent(what);
    g_nSweepDonePosted.fetch_add(1, std::memory_order_release);
    return event;
}
