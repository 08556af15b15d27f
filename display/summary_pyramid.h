#pragma once
// An overview of a long recording: the lowest and highest code of every
// block of 2^k samples, for k from kBaseShift up, each level made from the
// one below. Built once (on a worker, see OverviewBuild) and kept beside the
// recording, it answers "what range does this run of samples cover" in a
// few reads whatever the run's length, so a recording of any length is drawn
// whole as one min/max envelope per pixel column. No Qt here.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

struct CodeRange {
    uint8_t lowest = 255;
    uint8_t highest = 0;
    bool Empty() const { return lowest > highest; }
    void Add(CodeRange other) {
        lowest = lowest < other.lowest ? lowest : other.lowest;
        highest = highest > other.highest ? highest : other.highest;
    }
};

class SummaryPyramid {
  public:
    // The finest level summarises blocks of 16 samples: a sixteenth of the
    // recording's size in memory twice over, and finer than any column of a
    // view too long for the sweep buffer.
    static constexpr int kBaseShift = 4;

    // Takes the codes in order, a run at a time.
    void Append(std::span<const uint8_t> codes);
    // Closes the last, partial block and builds the levels above.
    void Finish();

    uint64_t Length() const { return m_nLength; }
    int Levels() const { return static_cast<int>(m_levels.size()); }
    std::span<const CodeRange> Level(int level) const { return m_levels[level]; }
    static uint64_t BlockSamples(int level) { return uint64_t{1} << (kBaseShift + level); }

    // The range of samples first .. first + count - 1, from the fewest
    // blocks that cover it: exact to a finest block (16 samples) at either
    // end (a block that only partly overlaps the run counts whole).
    CodeRange Range(uint64_t first, uint64_t count) const;

  private:
    std::vector<std::vector<CodeRange>> m_levels;
    CodeRange m_partial;
    uint64_t m_nLength = 0;
};

// Builds a pyramid on its own thread from a reader of the recording's codes
// (which must be the worker's own: nothing it reads is shared). Progress and
// completion are atomics the window's thread reads; done is called on the
// worker when the pyramid is complete (or the reader failed), to hand the
// news over through a queued signal. The destructor asks the worker to stop
// and joins it.
class OverviewBuild {
  public:
    // Codes first .. first + out.size() - 1 into out; how many it gave
    // (fewer only at the end or on a failure).
    using Reader = std::function<std::size_t(uint64_t first, std::span<uint8_t> out)>;

    OverviewBuild(Reader reader, uint64_t length, std::function<void()> done);
    ~OverviewBuild();
    OverviewBuild(const OverviewBuild&) = delete;
    OverviewBuild& operator=(const OverviewBuild&) = delete;

    // 0 .. 1 of the recording summarised so far.
    double Progress() const;
    bool Done() const { return m_bDone.load(std::memory_order_acquire); }
    // The finished pyramid; null until Done().
    const SummaryPyramid* Pyramid() const { return Done() ? &m_pyramid : nullptr; }

  private:
    void Run(Reader reader, std::function<void()> done);

    SummaryPyramid m_pyramid;
    uint64_t m_nLength;
    std::atomic<uint64_t> m_nRead{0};
    std::atomic<bool> m_bDone{false};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};
