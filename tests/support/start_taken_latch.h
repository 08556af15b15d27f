#pragma once
// Holds the capture thread at the one point where a claim used to slip
// through: it has taken a start request and has not yet begun the sweep.
// The first time the thread gets there it says so, and waits until someone
// asks it to stop; then it goes on as it would have.

#include "acquisition/capture.h"
#include "acquisition/scope_doc.h"

#include <condition_variable>
#include <mutex>

class StartTakenLatch {
  public:
    explicit StartTakenLatch(CScopeDoc& doc) : m_doc(doc) {
        m_previous = SetStartTakenHook([this] { Hold(); });
    }
    ~StartTakenLatch() { SetStartTakenHook(std::move(m_previous)); }
    StartTakenLatch(const StartTakenLatch&) = delete;
    StartTakenLatch& operator=(const StartTakenLatch&) = delete;

    // Returns once the thread is held.
    void WaitUntilHeld() {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [this] { return m_bHeld; });
    }
    // Whether the thread is held now (for a test thread that must keep its
    // event loop running meanwhile).
    bool Held() {
        std::lock_guard lock(m_mutex);
        return m_bHeld;
    }
    // Whether the stop request reached the held thread. Read after the thread
    // has been joined.
    bool StopArrived() {
        std::lock_guard lock(m_mutex);
        return m_bStopArrived;
    }

  private:
    // Only as long as a broken claim could keep the thread here: a working one
    // asks for the stop before it waits, so the wait ends at once.
    static constexpr uint32_t kFailureBoundMs = 20'000;

    void Hold() {
        {
            std::lock_guard lock(m_mutex);
            if (m_bHeld)
                return;
            m_bHeld = true;
        }
        m_cond.notify_all();
        // The stop event resets as a wait takes it: put it back for the
        // thread's own look, which comes next.
        const bool arrived = platform::WaitForSingleObject(m_doc.m_hStopEvent, kFailureBoundMs) ==
                             platform::kWaitObject0;
        if (arrived)
            platform::SetEvent(m_doc.m_hStopEvent);
        std::lock_guard lock(m_mutex);
        m_bStopArrived = arrived;
    }

    CScopeDoc& m_doc;
    StartTakenHook m_previous;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bHeld = false;
    bool m_bStopArrived = false;
};
