#pragma once
// Where the capture thread reports a finished sweep (the frame, which posts
// itself a sweep-done event handled on the user-interface thread).

#include <string>

class SweepNotifyTarget {
  public:
    virtual ~SweepNotifyTarget() = default;
    // Called on the capture thread; must only queue the notification.
    virtual void PostSweepDone() = 0;
    // Called on the capture thread when a port access failed and ended the
    // sweep (nothing of it was published); what names the port and the
    // error. Must only queue the notification.
    virtual void PostPortFailure(const std::string& what) { (void)what; }
};
