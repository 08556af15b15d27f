#include "acquisition/sample_buffer.h"

#include <utility>

SampleBuffer::SampleBuffer()
    : m_front(platform::AllocateZeroedPages(kSize)), m_back(platform::AllocateZeroedPages(kSize)) {}

SampleBuffer::Guard SampleBuffer::Lock() {
    return Guard(m_mutex, *this);
}

void SampleBuffer::Publish(uint32_t count, float samplePeriod) {
    std::lock_guard lock(m_mutex);
    std::swap(m_front, m_back);
    m_nCount = count;
    m_nFirst = 0;
    m_bDescribed = true;
    m_bCapturing = false;
    m_fSamplePeriod = samplePeriod;
    ++m_nGeneration;
    m_trigger = m_captureTrigger;
}

void SampleBuffer::CaptureStarted() {
    std::lock_guard lock(m_mutex);
    m_bCapturing = true;
}

void SampleBuffer::CaptureDropped(std::string_view why) {
    std::lock_guard lock(m_mutex);
    m_bCapturing = false;
    ++m_nDropped;
    m_dropReason = why;
}

void SampleBuffer::SearchStarted() {
    m_nSearchSince.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

void SampleBuffer::SearchEnded() {
    m_nSearchSince.store(kNoSearch);
}

std::optional<std::chrono::steady_clock::duration> SampleBuffer::SearchRunningFor() const {
    const int64_t since = m_nSearchSince.load();
    if (since == kNoSearch)
        return std::nullopt;
    const std::chrono::steady_clock::duration started{since};
    return std::chrono::steady_clock::now().time_since_epoch() - started;
}

void SampleBuffer::Relabel(const Guard& held, uint32_t first, uint32_t count, float samplePeriod) {
    // The guard is the proof that the lock is held; it is not read.
    static_cast<void>(held);
    m_nFirst = first;
    m_bDescribed = true;
    m_nCount = count;
    m_fSamplePeriod = samplePeriod;
    m_trigger = SweepTrigger::kFreeRunning;
}
