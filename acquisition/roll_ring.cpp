#include "acquisition/roll_ring.h"

#include <algorithm>
#include <cstring>

// Every page is touched here, so the resident size does not grow as the ring
// fills.
RollRing::RollRing() : m_pSamples(std::make_unique<uint8_t[]>(kCapacity)) {
    std::memset(m_pSamples.get(), 0x80, kCapacity);
}

void RollRing::Append(std::span<const uint8_t> block) {
    if (block.size() > kCapacity)
        block = block.last(kCapacity);
    std::lock_guard lock(m_mutex);
    const std::size_t at = static_cast<std::size_t>(m_nTotal % kCapacity);
    const std::size_t first = std::min(block.size(), kCapacity - at);
    std::memcpy(m_pSamples.get() + at, block.data(), first);
    std::memcpy(m_pSamples.get(), block.data() + first, block.size() - first);
    m_nTotal += block.size();
}

void RollRing::Clear() {
    std::lock_guard lock(m_mutex);
    m_nTotal = 0;
}

std::size_t RollRing::CopyNewest(std::span<uint8_t> out, uint64_t* total) const {
    std::lock_guard lock(m_mutex);
    if (total)
        *total = m_nTotal;
    const std::size_t held = static_cast<std::size_t>(std::min<uint64_t>(m_nTotal, kCapacity));
    const std::size_t count = std::min(out.size(), held);
    const uint64_t from = m_nTotal - count;
    const std::size_t at = static_cast<std::size_t>(from % kCapacity);
    const std::size_t first = std::min(count, kCapacity - at);
    uint8_t* dest = out.data() + (out.size() - count);
    std::memcpy(dest, m_pSamples.get() + at, first);
    std::memcpy(dest + first, m_pSamples.get(), count - first);
    return count;
}

uint64_t RollRing::Total() const {
    std::lock_guard lock(m_mutex);
    return m_nTotal;
}
