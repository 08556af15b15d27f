#pragma once
// The sweep-done message: made on the capture thread, delivered through Qt's
// event queue to the user-interface thread.
//
// Qt hands a posted event over under a lock of its own, which ThreadSanitizer
// cannot see in an uninstrumented Qt. A counter states the same order in our
// code: every event filter or handler of ours that may be shown the event
// calls SeeSweepDoneEvents() before it reads it.

#include <QEvent>
#include <string>

inline const QEvent::Type kSweepDoneEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// Capture thread: a new event, ready to post.
QEvent* NewSweepDoneEvent();
// User-interface thread: before the first read of an event that may be one.
void SeeSweepDoneEvents();

// The port-failure message: a sweep ended because a port access failed. It
// carries what happened (the port and the error) and is made and handed over
// as the sweep-done event is.
class PortFailureEvent final : public QEvent {
  public:
    explicit PortFailureEvent(std::string what);
    static QEvent::Type EventType();
    const std::string& What() const { return m_what; }

  private:
    std::string m_what;
};

// Capture thread: a new event, ready to post.
QEvent* NewPortFailureEvent(const std::string& what);
