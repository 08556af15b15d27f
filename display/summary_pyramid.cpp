/*
 * Condenses a recording's 8-bit codes into layers of lowest and highest values, so a run's
 * extremes are found without rereading its samples. Append takes the codes, Finish stacks the
 * coarser layers, and only then may Range be asked. OverviewBuild does the first two on a worker,
 * which alone uses the pyramid until m_bDone is set.
 */
#include "display/summary_pyramid.h"

#include "display/code_summary.h"

#include <algorithm>

// A run may be cut anywhere, since m_partial keeps the open block between calls: 10 codes, then 10
// more, close one block and leave 4 pending.
void SummaryPyramid::Append(std::span<const uint8_t> codes) {
    if (m_levels.empty())
        m_levels.emplace_back();
    constexpr uint64_t kBlock = uint64_t{1} << kBaseShift;
    std::vector<CodeRange>& base = m_levels[0];
    while (!codes.empty()) {
        const uint64_t inBlock = m_nLength % kBlock;
        const std::size_t take = std::min<uint64_t>(codes.size(), kBlock - inBlock);
        const CodeSummary summary = SummarizeCodes(codes.first(take));
        m_partial.Add({summary.lowest, summary.highest});
        m_nLength += take;
        codes = codes.subspan(take);
        if (m_nLength % kBlock == 0) {
            base.push_back(m_partial);
            m_partial = {};
        }
    }
}

void SummaryPyramid::Finish() {
    if (m_levels.empty())
        m_levels.emplace_back();
    if (!m_partial.Empty()) {
        m_levels[0].push_back(m_partial);
        m_partial = {};
    }
    // Each level pairs the blocks of the one below, up to a single block.
    while (m_levels.back().size() > 1) {
        const std::vector<CodeRange>& below = m_levels.back();
        // An odd last block gets a parent to itself: 5 blocks become 3, then 2, then 1.
        std::vector<CodeRange> above((below.size() + 1) / 2);
        for (std::size_t i = 0; i < below.size(); ++i)
            above[i / 2].Add(below[i]);
        m_levels.push_back(std::move(above));
    }
}

CodeRange SummaryPyramid::Range(uint64_t first, uint64_t count) const {
    CodeRange range;
    if (m_levels.empty() || count == 0 || first >= m_nLength)
        return range;
    count = std::min(count, m_nLength - first);
    // The finest blocks the run touches, then, as in a segment tree, the
    // fewest whole blocks of the levels above that cover them: two per level
    // at most, so a run of any length costs a few dozen reads.
    auto lo = static_cast<int64_t>(first >> kBaseShift);
    auto hi = static_cast<int64_t>((first + count - 1) >> kBaseShift);
    for (int level = 0; level < Levels() && lo <= hi; ++level) {
        const std::span<const CodeRange> blocks = Level(level);
        // An odd lo is a right child, whose parent would reach back before the run; an even hi is
        // the mirror case. Samples 20 to 119 touch blocks 1 to 7 and need three reads: block 1
        // here, then block 1 of each of the next two levels.
        if (lo & 1)
            range.Add(blocks[static_cast<std::size_t>(lo++)]);
        if (lo <= hi && !(hi & 1))
            range.Add(blocks[static_cast<std::size_t>(hi--)]);
        lo >>= 1;
        // Once block 0 is taken hi is -1 and stays so, which ends the loop; hence the signed
        // indices.
        hi = (hi + 1) / 2 - 1;
    }
    return range;
}

OverviewBuild::OverviewBuild(Reader reader, uint64_t length, std::function<void()> done)
    : m_nLength(length) {
    m_thread = std::thread([this, reader = std::move(reader), done = std::move(done)]() mutable {
        Run(std::move(reader), std::move(done));
    });
}

OverviewBuild::~OverviewBuild() {
    m_bStop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
}

double OverviewBuild::Progress() const {
    if (m_nLength == 0)
        return 1.0;
    return static_cast<double>(m_nRead.load(std::memory_order_relaxed)) /
           static_cast<double>(m_nLength);
}

void OverviewBuild::Run(Reader reader, std::function<void()> done) {
    // A megabyte at a time: the stop request is looked at between reads.
    std::vector<uint8_t> chunk(std::size_t{1} << 20);
    uint64_t at = 0;
    while (at < m_nLength && !m_bStop.load(std::memory_order_relaxed)) {
        const std::size_t want = std::min<uint64_t>(chunk.size(), m_nLength - at);
        const std::size_t got = reader(at, std::span<uint8_t>(chunk.data(), want));
        m_pyramid.Append(std::span<const uint8_t>(chunk.data(), got));
        at += got;
        m_nRead.store(at, std::memory_order_relaxed);
        // A short read ends the loop, yet what arrived is still finished and published unless a
        // stop was requested.
        if (got < want)
            break;
    }
    if (m_bStop.load(std::memory_order_relaxed))
        return;
    m_pyramid.Finish();
    // Set before done() runs, so the callback already finds Pyramid(); the release makes the
    // levels visible to a thread that sees true.
    m_bDone.store(true, std::memory_order_release);
    if (done)
        done();
}
