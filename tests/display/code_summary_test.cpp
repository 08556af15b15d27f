/*
 * Compares SummarizeCodes with the standard library's minimum and maximum and with the first and
 * last code, for lengths from 1 to 1000. Filler codes stay within 100..149, so a planted 0 or 255
 * is an extreme.
 */
#include "display/code_summary.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Lengths around the vector widths, so both the vector body and the scalar
// tail of the reduction hold an extreme.
class CodeSummaryLengths : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CodeSummaryLengths, MatchesAPlainMinimumAndMaximum) {
    const std::size_t n = GetParam();
    std::mt19937 random(static_cast<unsigned>(n));
    std::vector<uint8_t> codes(n);
    // The step is at least 1, since n / 7 is 0 for short inputs and the loop would never advance.
    for (std::size_t extreme = 0; extreme < n; extreme += std::max<std::size_t>(1, n / 7)) {
        for (auto& c : codes)
            c = static_cast<uint8_t>(100 + random() % 50);
        codes[extreme] = 0;
        // In the middle of an odd length both writes hit one element and 255 wins, hence the
        // comparison with minmax_element, not with 0.
        codes[n - 1 - extreme] = 255;
        const CodeSummary s = SummarizeCodes(codes);
        const auto [lo, hi] = std::minmax_element(codes.begin(), codes.end());
        EXPECT_EQ(s.first, codes.front());
        EXPECT_EQ(s.last, codes.back());
        EXPECT_EQ(s.lowest, *lo) << "n " << n << " extreme at " << extreme;
        EXPECT_EQ(s.highest, *hi) << "n " << n << " extreme at " << extreme;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, CodeSummaryLengths,
                         ::testing::Values(1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 40, 100, 1000));

TEST(CodeSummary, OneCodeIsEverything) {
    const uint8_t code[] = {77};
    const CodeSummary s = SummarizeCodes(code);
    EXPECT_EQ(s.first, 77);
    EXPECT_EQ(s.lowest, 77);
    EXPECT_EQ(s.highest, 77);
    EXPECT_EQ(s.last, 77);
}

} // namespace
