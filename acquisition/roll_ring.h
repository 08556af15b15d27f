#pragma once
// The newest samples of a roll: a ring of fixed size that the roll appends
// blocks to and the view copies from, so memory stays the same however long
// it rolls. The lock is held only for the copy of one block or one view.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

class RollRing {
  public:
    static constexpr std::size_t kCapacity = 1'000'000;

    RollRing();
    RollRing(const RollRing&) = delete;
    RollRing& operator=(const RollRing&) = delete;

    // Roll thread: the block follows the newest sample.
    void Append(std::span<const uint8_t> block);
    void Clear();

    // The newest min(out.size(), held) samples, oldest first, at the end of
    // out; returns how many. *total: samples appended since the last Clear.
    std::size_t CopyNewest(std::span<uint8_t> out, uint64_t* total = nullptr) const;
    uint64_t Total() const;

  private:
    mutable std::mutex m_mutex;
    std::unique_ptr<uint8_t[]> m_pSamples;
    uint64_t m_nTotal = 0;
};
