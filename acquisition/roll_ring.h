#pragma once
// The newest samples of a roll: a ring of fixed size that the roll appends
// blocks to and the view copies from, so memory stays the same however long
// it rolls. The lock is held only for the copy of one block or one view.
//
// A sample is one byte (a converter code) unless the ring is made wider: the
// roll's high-resolution and peak-detect samples take two bytes each (a
// 16-bit value, a low and a high code), kept beside the codes' ring.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

class RollRing {
  public:
    static constexpr std::size_t kCapacity = 1'000'000; // samples

    explicit RollRing(std::size_t bytesPerSample = 1);
    RollRing(const RollRing&) = delete;
    RollRing& operator=(const RollRing&) = delete;

    std::size_t BytesPerSample() const { return m_nWidth; }

    // Roll thread: the block (whole samples) follows the newest sample.
    void Append(std::span<const uint8_t> block);
    void Clear();

    // The newest min(out.size() / width, held) samples, oldest first, at the
    // end of out; returns how many samples. *total: samples appended since
    // the last Clear.
    std::size_t CopyNewest(std::span<uint8_t> out, uint64_t* total = nullptr) const;
    uint64_t Total() const;

  private:
    mutable std::mutex m_mutex;
    const std::size_t m_nWidth;
    std::unique_ptr<uint8_t[]> m_pSamples;
    uint64_t m_nTotal = 0; // samples
};
