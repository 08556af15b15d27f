#include "frame/spectrum_worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

SpectrumJob JobOfLength(std::size_t n) {
    SpectrumJob job;
    job.codes.assign(n, 128);
    return job;
}

// A compute that holds the first job until released, and notes each one.
class GatedCompute {
  public:
    DocumentSpectrum operator()(const SpectrumJob& job) {
        std::unique_lock lock(m_mutex);
        m_seen.push_back(job.codes.size());
        m_started.notify_all();
        m_open.wait(lock, [this] { return m_bOpen; });
        DocumentSpectrum result;
        result.sweepLength = job.codes.size();
        return result;
    }
    void WaitStarted() {
        std::unique_lock lock(m_mutex);
        m_started.wait(lock, [this] { return !m_seen.empty(); });
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_open.notify_all();
    }
    std::vector<std::size_t> Seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_started;
    std::condition_variable m_open;
    bool m_bOpen = false;
    std::vector<std::size_t> m_seen;
};

// Waits until the worker has computed count jobs, by a deadline.
bool WaitComputed(const SpectrumWorker& worker, uint64_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (worker.Computed() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(SpectrumWorker, ANewerSweepReplacesTheOneWaitingAndTheNewestResultIsKept) {
    GatedCompute gate;
    std::atomic<int> readies{0};
    SpectrumWorker worker([&] { ++readies; }, [&](const SpectrumJob& job) { return gate(job); });
    EXPECT_EQ(worker.Submit(JobOfLength(10)), 1u);
    gate.WaitStarted(); // the first is running
    EXPECT_EQ(worker.Submit(JobOfLength(20)), 2u);
    EXPECT_EQ(worker.Submit(JobOfLength(30)), 3u); // replaces the 20 before it starts
    EXPECT_FALSE(worker.Take());
    gate.Open();
    ASSERT_TRUE(WaitComputed(worker, 2));
    EXPECT_EQ(gate.Seen(), (std::vector<std::size_t>{10, 30}));
    const auto result = worker.Take();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->job, 3u);
    EXPECT_EQ(result->spectrum.sweepLength, 30u);
    EXPECT_FALSE(worker.Take()); // taken once
    EXPECT_EQ(readies.load(), 2);
}

TEST(SpectrumWorker, ComputesTheSpectrumAndItsPeak) {
    std::atomic<int> readies{0};
    SpectrumWorker worker([&] { ++readies; });
    SpectrumJob job;
    for (int i = 0; i < 1000; ++i)
        job.codes.push_back(i % 100 < 50 ? 204 : 51); // 10 kHz at 1 us per sample
    worker.Submit(job);
    ASSERT_TRUE(WaitComputed(worker, 1));
    const auto result = worker.Take();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->spectrum.spectrum.transformLength, 1000u);
    ASSERT_TRUE(result->spectrum.peak);
    EXPECT_NEAR(result->spectrum.peak->frequencyHz, 10'000.0, 1.0);
}

TEST(SpectrumWorker, GoesWhileAJobWaitsWithoutComputingIt) {
    GatedCompute gate;
    auto worker = std::make_unique<SpectrumWorker>(
        std::function<void()>{}, [&](const SpectrumJob& job) { return gate(job); });
    worker->Submit(JobOfLength(10));
    gate.WaitStarted();
    worker->Submit(JobOfLength(20));
    // The destructor drops the 20 and waits for the 10. The gate opens only
    // once it has begun: opened first, the worker could take the 20 before
    // the destructor came to drop it. The destructor only takes the lock and
    // sets a flag before it waits, so a short pause lets it get there.
    std::thread destroyer([&worker] { worker.reset(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gate.Open();
    destroyer.join();
    EXPECT_EQ(gate.Seen(), (std::vector<std::size_t>{10}));
}

} // namespace
