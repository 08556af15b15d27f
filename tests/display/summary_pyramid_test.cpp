// The overview of a recording: each level's blocks hold their samples' range,
// a run's range is right to a block at either end, and the build on its
// worker reports progress and completion.

#include "display/summary_pyramid.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> RandomCodes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> codes(n);
    for (uint8_t& c : codes)
        c = static_cast<uint8_t>(random() % 200 + 20);
    return codes;
}

SummaryPyramid Built(const std::vector<uint8_t>& codes, std::size_t piece) {
    SummaryPyramid pyramid;
    for (std::size_t at = 0; at < codes.size(); at += piece)
        pyramid.Append(std::span(codes).subspan(at, std::min(piece, codes.size() - at)));
    pyramid.Finish();
    return pyramid;
}

// Appended in pieces of any size, each block of each level holds exactly its
// samples' lowest and highest code, up to one block for the whole.
TEST(SummaryPyramid, EveryBlockHoldsItsSamplesRange) {
    const std::vector<uint8_t> codes = RandomCodes(100'003, 1);
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, codes.size()}) {
        SCOPED_TRACE(piece);
        const SummaryPyramid pyramid = Built(codes, piece);
        EXPECT_EQ(pyramid.Length(), codes.size());
        for (int level = 0; level < pyramid.Levels(); ++level) {
            const uint64_t block = SummaryPyramid::BlockSamples(level);
            const auto blocks = pyramid.Level(level);
            ASSERT_EQ(blocks.size(), (codes.size() + block - 1) / block);
            for (std::size_t b = 0; b < blocks.size(); b += 97) {
                const auto from = codes.begin() + static_cast<long>(b * block);
                const auto to =
                    codes.begin() +
                    static_cast<long>(std::min<uint64_t>((b + 1) * block, codes.size()));
                const auto [low, high] = std::minmax_element(from, to);
                ASSERT_EQ(blocks[b].lowest, *low) << level << " " << b;
                ASSERT_EQ(blocks[b].highest, *high) << level << " " << b;
            }
        }
        EXPECT_EQ(pyramid.Level(pyramid.Levels() - 1).size(), 1u);
    }
}

// A run's range covers the run and reaches past it by less than one finest
// block at either end, however long the run.
TEST(SummaryPyramid, ARunsRangeIsRightToABlock) {
    const std::vector<uint8_t> codes = RandomCodes(1'000'000, 2);
    const SummaryPyramid pyramid = Built(codes, 65'536);
    std::mt19937 random(3);
    for (int trial = 0; trial < 300; ++trial) {
        const uint64_t count = 1 + random() % 200'000;
        const uint64_t first = random() % (codes.size() - count);
        const CodeRange range = pyramid.Range(first, count);
        const auto run = std::span(codes).subspan(first, count);
        const auto [low, high] = std::minmax_element(run.begin(), run.end());
        ASSERT_LE(range.lowest, *low);
        ASSERT_GE(range.highest, *high);
        // At most the finest block on either side.
        const uint64_t reach = SummaryPyramid::BlockSamples(0);
        const uint64_t from = first > reach ? first - reach : 0;
        const uint64_t to = std::min<uint64_t>(codes.size(), first + count + reach);
        const auto wide = std::span(codes).subspan(from, to - from);
        const auto [wideLow, wideHigh] = std::minmax_element(wide.begin(), wide.end());
        ASSERT_GE(range.lowest, *wideLow);
        ASSERT_LE(range.highest, *wideHigh);
    }
    // A single spike is never lost, however long the run around it.
    std::vector<uint8_t> flat(300'000, 100);
    flat[123'457] = 250;
    const SummaryPyramid spiky = Built(flat, 4096);
    EXPECT_EQ(spiky.Range(0, flat.size()).highest, 250);
    EXPECT_EQ(spiky.Range(123'000, 1000).highest, 250);
    EXPECT_EQ(spiky.Range(0, 123'440).highest, 100);
    EXPECT_EQ(spiky.Range(123'472, 100'000).highest, 100);
}

// The worker reads the whole recording through its reader, and says so
// through the completion call; the pyramid is then the same as built here.
TEST(OverviewBuild, BuildsOnItsWorkerAndReportsItsEnd) {
    const std::vector<uint8_t> codes = RandomCodes(3'000'001, 4);
    std::atomic<bool> done{false};
    auto read = [&codes](uint64_t first, std::span<uint8_t> out) {
        const std::size_t n = std::min<uint64_t>(out.size(), codes.size() - first);
        std::copy_n(codes.begin() + static_cast<long>(first), n, out.begin());
        return n;
    };
    OverviewBuild build(read, codes.size(), [&done] { done.store(true); });
    while (!done.load())
        std::this_thread::yield();
    ASSERT_TRUE(build.Done());
    ASSERT_NE(build.Pyramid(), nullptr);
    EXPECT_DOUBLE_EQ(build.Progress(), 1.0);
    const SummaryPyramid reference = Built(codes, 1 << 20);
    ASSERT_EQ(build.Pyramid()->Levels(), reference.Levels());
    EXPECT_TRUE(std::equal(
        reference.Level(0).begin(), reference.Level(0).end(), build.Pyramid()->Level(0).begin(),
        [](CodeRange a, CodeRange b) { return a.lowest == b.lowest && a.highest == b.highest; }));
}

// Dropped half-way (the recording closed), the worker stops and is joined.
TEST(OverviewBuild, StopsWhenDroppedMidway) {
    std::atomic<int> reads{0};
    auto read = [&reads](uint64_t, std::span<uint8_t> out) {
        ++reads;
        std::fill(out.begin(), out.end(), uint8_t{9});
        return out.size();
    };
    bool called = false;
    {
        OverviewBuild build(read, uint64_t{1} << 40, [&called] { called = true; });
        while (reads.load() < 2)
            std::this_thread::yield();
        EXPECT_LT(build.Progress(), 1.0);
        EXPECT_EQ(build.Pyramid(), nullptr);
    }
    EXPECT_FALSE(called);
}

} // namespace
