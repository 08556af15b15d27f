/*
 * Keeps claimed runs in a map from start to end, disjoint and never touching, so Claim need look
 * only at the neighbour on either side.
 */
#include "analysis/counted_spans.h"

#include <iterator>

namespace analysis {

bool CountedSpans::Claim(uint64_t first, uint64_t count) {
    if (count == 0)
        return false;
    const uint64_t end = first + count;
    // The first run that starts after `first`, and the one before it.
    auto next = m_runs.upper_bound(first);
    if (next != m_runs.end() && next->first < end)
        return false;
    auto previous = next == m_runs.begin() ? m_runs.end() : std::prev(next);
    // Ends are exclusive: with 0..10 held, a claim of 5 from 10 passes and the two merge into
    // 0..15.
    if (previous != m_runs.end() && previous->second > first)
        return false;
    uint64_t runFirst = first;
    uint64_t runEnd = end;
    if (previous != m_runs.end() && previous->second == first) {
        runFirst = previous->first;
        m_runs.erase(previous);
    }
    if (next != m_runs.end() && next->first == end) {
        runEnd = next->second;
        m_runs.erase(next);
    }
    m_runs.emplace(runFirst, runEnd);
    return true;
}

void CountedSpans::ForgetBefore(uint64_t before) {
    // Disjoint runs end in the order they start, so the first later end stops the loop.
    for (auto it = m_runs.begin(); it != m_runs.end() && it->second <= before;)
        it = m_runs.erase(it);
}

} // namespace analysis
