#pragma once
// What the capture suites share: a document on a recording port, priorities
// recorded instead of applied (no test may run at real-time priority), and a
// notification target that counts sweeps.

#include "acquisition/capture.h"
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "platform/priority.h"
#include "platform/recording_port.h"

#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

class SweepCounter final : public SweepNotifyTarget {
  public:
    void PostSweepDone() override {
        if (m_onPost)
            m_onPost();
        {
            std::lock_guard lock(m_mutex);
            ++m_nCount;
        }
        m_cond.notify_all();
    }
    void WaitFor(int count) {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [&] { return m_nCount >= count; });
    }
    int Count() {
        std::lock_guard lock(m_mutex);
        return m_nCount;
    }
    void PostPortFailure(const std::string& what) override {
        std::lock_guard lock(m_mutex);
        m_failures.push_back(what);
    }
    std::vector<std::string> Failures() {
        std::lock_guard lock(m_mutex);
        return m_failures;
    }
    // Runs on the capture thread, before the post is counted.
    std::function<void()> m_onPost;

  private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_nCount = 0;
    std::vector<std::string> m_failures;
};

class CaptureTest : public testing::Test {
  protected:
    CaptureTest() {
        ResetProcessSettings();
        SetPortBackend(&m_port);
        m_doc.m_hNotifyWnd = &m_counter;
    }
    ~CaptureTest() override {
        StopCaptureThread(m_doc);
        SetPortBackend(m_pPreviousBackend);
    }
    // A free-running sweep of N samples at W wait cycles.
    void FreeRunning(uint32_t N, uint16_t W) {
        m_doc.m_nTriggerMode = 0;
        m_doc.m_nSampleCount = N;
        g_nWaitCycles = W;
    }
    std::size_t Reads(uint16_t address) const {
        std::size_t count = 0;
        for (const auto& access : m_port.Log())
            count += access.kind == platform::PortAccess::Kind::kRead && access.address == address;
        return count;
    }

    platform::RecordingPriorityControl m_priorities;
    platform::ScopedPriorityControl m_usePriorities{m_priorities};
    platform::PortBackend* m_pPreviousBackend = GetPortBackend();
    platform::RecordingPort m_port;
    SweepCounter m_counter;
    CScopeDoc m_doc;
};
