#pragma once
// The spectrum of a sweep computed on a thread of its own: a whole sweep of
// an awkward length (a large prime) takes FFTW most of a second, which the
// window's thread must not wait for. One job at a time; a job handed in
// while another runs waits, and a newer one replaces it before it starts,
// so the worker never falls behind the sweeps by more than one.

#include "frame/spectrum_source.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class SpectrumWorker {
  public:
    using Compute = std::function<DocumentSpectrum(const SpectrumJob&)>;
    // ready runs on the worker's thread after each result; it may only
    // raise a flag or an argumentless signal. compute is what a job is
    // turned into (ComputeSweepSpectrum; tests hand in their own).
    explicit SpectrumWorker(std::function<void()> ready, Compute compute = ComputeSweepSpectrum);
    // Drops the job waiting and waits for the one running.
    ~SpectrumWorker();
    SpectrumWorker(const SpectrumWorker&) = delete;
    SpectrumWorker& operator=(const SpectrumWorker&) = delete;

    // Hands in a job; its number (one more than the last one's).
    uint64_t Submit(SpectrumJob job);

    struct Result {
        uint64_t job = 0;
        DocumentSpectrum spectrum;
    };
    // The newest result not taken yet, if any.
    std::optional<Result> Take();
    // How many jobs were computed (the replaced ones were not).
    uint64_t Computed() const;

  private:
    void Run();

    std::function<void()> m_ready;
    Compute m_compute;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<SpectrumJob> m_pending;
    uint64_t m_nSubmitted = 0;
    uint64_t m_nComputed = 0;
    std::optional<Result> m_result;
    bool m_bQuit = false;
    std::thread m_thread; // last: starts once everything above is made
};
