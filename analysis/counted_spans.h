#pragma once
// The parts of a source (runs of sample indices) whose measurements the
// statistics have counted since their reset. The roll and a recording show
// windows of a longer source; a window is counted only when none of its
// samples was counted before, so the same samples never count twice, however
// often the view comes back to them.
//
// Counted runs are kept merged where they touch, so paging through a
// recording holds one run; the roll, whose windows only move forward, forgets
// those it cannot show again, so its memory stays flat however long it runs.

#include <cstdint>
#include <map>

namespace analysis {

class CountedSpans {
  public:
    // True, and remembered, when no sample of first .. first + count - 1 was
    // counted before; false (and nothing changes) when one was, or count is 0.
    bool Claim(uint64_t first, uint64_t count);
    // Forgets the runs that end at or before `before`.
    void ForgetBefore(uint64_t before);
    void Clear() { m_runs.clear(); }
    // Runs held (touching ones merged).
    std::size_t Runs() const { return m_runs.size(); }

  private:
    std::map<uint64_t, uint64_t> m_runs; // first -> end (past the last), disjoint
};

} // namespace analysis
