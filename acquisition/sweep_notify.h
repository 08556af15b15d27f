#pragma once
// Where the capture thread reports a finished sweep (the frame, which posts
// itself a sweep-done event handled on the user-interface thread).

class SweepNotifyTarget {
public:
    virtual ~SweepNotifyTarget() = default;
    // Called on the capture thread; must only queue the notification.
    virtual void PostSweepDone() = 0;
};
