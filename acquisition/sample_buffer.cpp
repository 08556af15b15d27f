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
    m_fSamplePeriod = samplePeriod;
    ++m_nGeneration;
}
