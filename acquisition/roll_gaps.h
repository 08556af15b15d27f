#pragma once
// Where a paced capture missed its deadlines. A conversion that comes more
// than a period after its deadline is not taken late: the deadlines that
// have passed are skipped, their places filled with the last good code (so
// the time of every later sample stays true and no false edge appears), and
// the run of filled samples is kept here as one gap. The recording writes
// the gaps as labelled cue ranges, the view marks them, and the counts go
// into the status, the recording's INFO and the summary of --record.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// A run of filled samples: count samples from first (its index in its source).
struct SampleGap {
    uint64_t first = 0;
    uint64_t count = 0;
    friend bool operator==(const SampleGap&, const SampleGap&) = default;
};

// The gaps of one roll, in the order they happened (so sorted by first).
// Written by the roll's thread, read by any.
class RollGapLog {
  public:
    void Record(SampleGap gap);
    // The last gap was not filled to its end (the roll ended inside it).
    void ShortenLast(uint64_t by);
    void Clear();

    uint64_t Gaps() const { return m_nGaps.load(std::memory_order_relaxed); }
    uint64_t Missed() const { return m_nMissed.load(std::memory_order_relaxed); }
    // Every gap.
    std::vector<SampleGap> All() const;
    // The gaps that reach into samples [from, to): what a view of them marks.
    std::vector<SampleGap> Within(uint64_t from, uint64_t to) const;

  private:
    mutable std::mutex m_mutex;
    std::vector<SampleGap> m_gaps;
    std::atomic<uint64_t> m_nGaps{0};
    std::atomic<uint64_t> m_nMissed{0};
};

// The gaps of a list that reach into [from, to), for any sorted list.
std::vector<SampleGap> GapsWithin(const std::vector<SampleGap>& gaps, uint64_t from, uint64_t to);

// "0 gaps, 0 missed samples", "1 gap, 158 missed samples": the counts as the
// status, the summary of --record and the recording's INFO give them.
std::string GapCountsText(uint64_t gaps, uint64_t missed);
