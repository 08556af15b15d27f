/*
 * Stores samples in a fixed byte array where one running total gives both the next write position
 * (modulo the capacity) and how many samples are held. Writing and reading each copy at most two
 * pieces: up to the array's end, then on from its start. The mutex covers the total and the bytes
 * together, so a reader gets a block entirely or not at all.
 */
#include "acquisition/roll_ring.h"

#include <algorithm>
#include <cstring>

// Every page is touched here, so the resident size does not grow as the ring
// fills.
RollRing::RollRing(std::size_t bytesPerSample)
    : m_nWidth(std::max<std::size_t>(1, bytesPerSample)),
      m_pSamples(std::make_unique<uint8_t[]>(kCapacity * m_nWidth)) {
    std::memset(m_pSamples.get(), 0x80, kCapacity * m_nWidth);
}

void RollRing::Append(std::span<const uint8_t> block) {
    const std::size_t bytes = kCapacity * m_nWidth;
    if (block.size() > bytes)
        block = block.last(bytes);
    std::lock_guard lock(m_mutex);
    const std::size_t at = static_cast<std::size_t>(m_nTotal % kCapacity) * m_nWidth;
    // At width 2 with 999,999 samples appended, a block of 6 bytes puts 2 at the array's end and 4
    // at its start.
    const std::size_t first = std::min(block.size(), bytes - at);
    std::memcpy(m_pSamples.get() + at, block.data(), first);
    std::memcpy(m_pSamples.get(), block.data() + first, block.size() - first);
    m_nTotal += block.size() / m_nWidth;
}

void RollRing::Clear() {
    std::lock_guard lock(m_mutex);
    // The old bytes stay, but a total of 0 means none of them count as held.
    m_nTotal = 0;
}

std::size_t RollRing::CopyNewest(std::span<uint8_t> out, uint64_t* total) const {
    std::lock_guard lock(m_mutex);
    if (total)
        *total = m_nTotal;
    const std::size_t held = static_cast<std::size_t>(std::min<uint64_t>(m_nTotal, kCapacity));
    const std::size_t count = std::min(out.size() / m_nWidth, held);
    const uint64_t from = m_nTotal - count;
    const std::size_t bytes = kCapacity * m_nWidth;
    const std::size_t at = static_cast<std::size_t>(from % kCapacity) * m_nWidth;
    const std::size_t length = count * m_nWidth;
    const std::size_t first = std::min(length, bytes - at);
    // With 10 bytes of room at width 2 and 3 samples held, copying starts at byte 4; the bytes
    // before it are left untouched.
    uint8_t* dest = out.data() + (out.size() / m_nWidth - count) * m_nWidth;
    std::memcpy(dest, m_pSamples.get() + at, first);
    std::memcpy(dest + first, m_pSamples.get(), length - first);
    return count;
}

uint64_t RollRing::Total() const {
    std::lock_guard lock(m_mutex);
    return m_nTotal;
}
