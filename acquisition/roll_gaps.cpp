/*
 * Keeps the filled runs in a list behind a mutex, with two atomic totals beside it that are read
 * without the lock. Changes to the list update the totals before the lock is released, but a
 * lock-free reader may catch one total already changed and the other not yet. Range queries rely
 * on the runs having been recorded in rising order.
 */
#include "acquisition/roll_gaps.h"

#include <algorithm>

void RollGapLog::Record(SampleGap gap) {
    if (gap.count == 0)
        return;
    std::lock_guard lock(m_mutex);
    m_gaps.push_back(gap);
    m_nGaps.store(m_gaps.size(), std::memory_order_relaxed);
    m_nMissed.fetch_add(gap.count, std::memory_order_relaxed);
}

void RollGapLog::ShortenLast(uint64_t by) {
    std::lock_guard lock(m_mutex);
    if (m_gaps.empty() || by == 0)
        return;
    by = std::min(by, m_gaps.back().count);
    // The cap keeps the counts from wrapping below zero: a run of 158 shortened by 200 loses 158
    // and is then removed.
    m_gaps.back().count -= by;
    m_nMissed.fetch_sub(by, std::memory_order_relaxed);
    if (m_gaps.back().count == 0) {
        m_gaps.pop_back();
        m_nGaps.store(m_gaps.size(), std::memory_order_relaxed);
    }
}

void RollGapLog::Clear() {
    std::lock_guard lock(m_mutex);
    m_gaps.clear();
    m_nGaps.store(0, std::memory_order_relaxed);
    m_nMissed.store(0, std::memory_order_relaxed);
}

std::vector<SampleGap> RollGapLog::All() const {
    std::lock_guard lock(m_mutex);
    return m_gaps;
}

std::vector<SampleGap> RollGapLog::Within(uint64_t from, uint64_t to) const {
    std::lock_guard lock(m_mutex);
    return GapsWithin(m_gaps, from, to);
}

std::vector<SampleGap> GapsWithin(const std::vector<SampleGap>& gaps, uint64_t from, uint64_t to) {
    // Gaps do not overlap, so the ends are sorted as the starts are: the first
    // that ends after from is found by a binary search, not a walk of hours.
    auto it = std::partition_point(gaps.begin(), gaps.end(), [from](const SampleGap& gap) {
        // A gap of 5 from sample 10 covers 10 to 14: passed over when from is 15, kept when it is
        // 14.
        return gap.first + gap.count <= from;
    });
    std::vector<SampleGap> out;
    for (; it != gaps.end() && it->first < to; ++it)
        out.push_back(*it);
    return out;
}

std::string GapCountsText(uint64_t gaps, uint64_t missed) {
    return std::to_string(gaps) + (gaps == 1 ? " gap, " : " gaps, ") + std::to_string(missed) +
           (missed == 1 ? " missed sample" : " missed samples");
}
