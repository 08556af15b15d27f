// The windows the statistics count: each sample of a source counted once,
// however the view pages, steps or comes back over it.

#include "analysis/counted_spans.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using analysis::CountedSpans;

struct Window {
    uint64_t first;
    uint64_t count;
    bool counted;
};

struct ClaimCase {
    const char* name;
    std::vector<Window> windows; // claimed in order
    std::size_t runs;            // runs held afterwards
};

TEST(CountedSpansTest, AWindowCountsOnlyWhenNoneOfItsSamplesCountedBefore) {
    const ClaimCase cases[] = {
        {"paging forward merges into one run",
         {{0, 100, true}, {100, 100, true}, {200, 100, true}},
         1},
        {"the same window again", {{0, 100, true}, {0, 100, false}}, 1},
        {"back over counted samples",
         {{0, 100, true}, {100, 100, true}, {50, 100, false}, {99, 1, false}},
         1},
        {"a step shorter than the window", {{0, 100, true}, {10, 100, false}}, 1},
        {"overlapping the next run from before it", {{100, 100, true}, {50, 100, false}}, 1},
        {"a gap filled exactly joins both sides",
         {{0, 100, true}, {200, 100, true}, {100, 100, true}},
         1},
        {"a window inside a gap", {{0, 100, true}, {300, 100, true}, {150, 100, true}}, 3},
        {"a window covering a counted one", {{100, 10, true}, {50, 100, false}}, 1},
        {"an empty window", {{0, 0, false}}, 0},
        {"backwards paging", {{200, 100, true}, {100, 100, true}, {0, 100, true}}, 1},
    };
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.name);
        CountedSpans spans;
        for (const Window& w : c.windows)
            EXPECT_EQ(spans.Claim(w.first, w.count), w.counted) << w.first << "+" << w.count;
        EXPECT_EQ(spans.Runs(), c.runs);
    }
}

// The roll's windows only move forward: forgetting the runs behind the
// window keeps its memory flat, and a cleared store counts anew.
TEST(CountedSpansTest, ForgettingWhatCannotComeBackKeepsTheStoreSmall) {
    CountedSpans spans;
    for (uint64_t i = 0; i < 10'000; ++i) {
        const uint64_t first = i * 150; // windows of 100 with gaps of 50
        spans.ForgetBefore(first);
        ASSERT_TRUE(spans.Claim(first, 100));
        ASSERT_LE(spans.Runs(), 1u);
    }
    EXPECT_FALSE(spans.Claim(10'000 * 150 - 150, 100));
    spans.Clear();
    EXPECT_TRUE(spans.Claim(0, 100));
}

} // namespace
