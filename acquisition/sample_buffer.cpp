/*
 * Passes finished sweeps from the capture thread to readers by swapping a private buffer with the
 * published one under a mutex, together with the description and counters. A sweep goes from
 * CaptureStarted to either Publish or CaptureDropped. The search timer is an atomic outside that
 * mutex, so it can be polled while a guard is held.
 */
#include "acquisition/sample_buffer.h"

#include <utility>

SampleBuffer::SampleBuffer()
    : m_front(platform::AllocateZeroedPages(kSize)), m_back(platform::AllocateZeroedPages(kSize)),
      m_frontWide(platform::AllocateZeroedPages(2 * kCapacity * sizeof(float))),
      m_backWide(platform::AllocateZeroedPages(2 * kCapacity * sizeof(float))) {}

SampleBuffer::Guard SampleBuffer::Lock() {
    return Guard(m_mutex, *this);
}

void SampleBuffer::Publish(uint32_t count, float samplePeriod, WideSamples wide) {
    std::lock_guard lock(m_mutex);
    // A living Guard holds the mutex, so its data pointer cannot become the capture buffer while
    // it is in use.
    std::swap(m_front, m_back);
    m_description = LiveSweepDescription(count, samplePeriod);
    // Without wide samples the front wide buffer keeps older values, and kNone in the new
    // description tells readers to ignore them.
    if (wide != WideSamples::kNone) {
        std::swap(m_frontWide, m_backWide);
        m_description.wide = wide;
        m_description.bits = 16;
    }
    m_bDescribed = true;
    m_bCapturing = false;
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
    // The generation stays as it was, so this count is what shows a waiter that the sweep ended.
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
    // Read once, so a search ending meanwhile cannot put kNoSearch into the subtraction.
    const int64_t since = m_nSearchSince.load();
    if (since == kNoSearch)
        return std::nullopt;
    const std::chrono::steady_clock::duration started{since};
    return std::chrono::steady_clock::now().time_since_epoch() - started;
}

void SampleBuffer::Relabel(const Guard& held, const OnViewDescription& description) {
    // The guard is the proof that the lock is held; it is not read.
    static_cast<void>(held);
    // The held guard copied the earlier description when it was made; the new one shows from the
    // next Lock(). The generation does not change.
    m_description = description;
    m_bDescribed = true;
    m_trigger = SweepTrigger::kFreeRunning;
}

OnViewDescription LiveSweepDescription(uint32_t count, float samplePeriodUs) {
    OnViewDescription description;
    description.count = count;
    description.samplePeriodUs = samplePeriodUs;
    return description;
}
