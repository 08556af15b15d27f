/*
 * Runs one thread that sleeps until a job is pending, decodes it and publishes the result. Submit
 * and Run meet in a single pending slot, and Run and Latest in a single result slot, both guarded
 * by m_mutex. Decoding itself happens with the mutex free, so neither Submit nor Latest waits for
 * it.
 */
#include "frame/decode_worker.h"

#include "decode/schmitt.h"

// Run starts at once and uses the mutex and the slots, so m_thread has to stay the last member
// declared, initialised after the rest.
DecodeWorker::DecodeWorker() : m_thread([this] { Run(); }) {}

// Waits for a decode in progress to finish; a job still pending is dropped, because Run tests the
// stop flag first.
DecodeWorker::~DecodeWorker() {
    {
        const std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

uint64_t DecodeWorker::Submit(DecodeJob job) {
    uint64_t number = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_pending)
            ++m_replaced;
        m_pending = std::move(job);
        number = ++m_submitted;
        m_pendingNumber = number;
    }
    m_wake.notify_one();
    return number;
}

// Null until the first job is done. The caller's pointer keeps its result alive after a newer one
// replaces it.
std::shared_ptr<const WindowDecodeResult> DecodeWorker::Latest() const {
    const std::lock_guard lock(m_mutex);
    return m_latest;
}

uint64_t DecodeWorker::Replaced() const {
    const std::lock_guard lock(m_mutex);
    return m_replaced;
}

void DecodeWorker::Run() {
    for (;;) {
        DecodeJob job;
        uint64_t number = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_bStop || m_pending.has_value(); });
            if (m_bStop)
                return;
            job = std::move(*m_pending);
            m_pending.reset();
            number = m_pendingNumber;
        }
        auto result = std::make_shared<WindowDecodeResult>();
        result->decoded = decode::DecodeSweep(job.request, job.codes.codes,
                                              job.codes.samplePeriodUs, job.codes.voltsPerCode);
        // After a failed decode logic stays empty, but the result is still published.
        if (result->decoded.ok)
            result->logic =
                decode::ToLogic(job.codes.codes, job.codes.voltsPerCode, result->decoded.threshold);
        result->bufferFirst = job.bufferFirst;
        result->sourceStart = job.sourceStart;
        result->job = number;
        {
            const std::lock_guard lock(m_mutex);
            m_latest = std::move(result);
        }
        // Emitted with the mutex released, so a directly connected slot can call Latest without
        // deadlocking.
        emit ResultReady();
    }
}
