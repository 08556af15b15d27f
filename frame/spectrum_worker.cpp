/*
 * Passes jobs to one thread through a single waiting slot and passes spectra back through a single
 * result slot, both guarded by m_mutex. Submit fills the first and wakes Run, and Take empties the
 * second.
 */
#include "frame/spectrum_worker.h"

#include <utility>

SpectrumWorker::SpectrumWorker(std::function<void()> ready, Compute compute)
    : m_ready(std::move(ready)), m_compute(std::move(compute)),
      m_thread(&SpectrumWorker::Run, this) {}

SpectrumWorker::~SpectrumWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_bQuit = true;
        m_pending.reset();
    }
    m_wake.notify_one();
    m_thread.join();
}

uint64_t SpectrumWorker::Submit(SpectrumJob job) {
    uint64_t number = 0;
    {
        std::lock_guard lock(m_mutex);
        number = ++m_nSubmitted;
        job.number = number;
        m_pending = std::move(job); // an older job still waiting is dropped
    }
    m_wake.notify_one();
    return number;
}

std::optional<SpectrumWorker::Result> SpectrumWorker::Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_result, std::nullopt);
}

uint64_t SpectrumWorker::Computed() const {
    std::lock_guard lock(m_mutex);
    return m_nComputed;
}

void SpectrumWorker::Run() {
    for (;;) {
        SpectrumJob job;
        {
            std::unique_lock lock(m_mutex);
            // The condition is tested before sleeping, so a job submitted before the thread gets
            // here is not missed.
            m_wake.wait(lock, [this] { return m_bQuit || m_pending.has_value(); });
            if (m_bQuit)
                return;
            job = std::move(*m_pending);
            m_pending.reset();
        }
        // Computed with the mutex released, so Submit and Take need not wait for the transform.
        DocumentSpectrum spectrum = m_compute(job);
        {
            std::lock_guard lock(m_mutex);
            ++m_nComputed;
            // Replaces a result nobody took. If jobs 2 and 3 arrive while 1 runs, 1 and 3 are
            // computed and the count is 2.
            m_result = Result{job.number, std::move(spectrum)};
        }
        // Called outside the lock: m_mutex is not recursive, and a callback that led to Take on
        // this thread would otherwise block.
        if (m_ready)
            m_ready();
    }
}
