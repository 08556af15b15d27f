// From trace to logic: the threshold with hysteresis.

#include "decode/schmitt.h"

#include <gtest/gtest.h>

namespace {

using decode::Threshold;
using decode::ToLogic;

constexpr double kVoltsPerCode = 0.01; // code 100 = 1 V

TEST(Schmitt, DefaultIsTheMiddleOfTheRangePlusMinusATenth) {
    // The extremes, 250 and 44, lie inside the list, so taking the first or last code for the
    // range would give other thresholds.
    const std::vector<uint8_t> codes = {100, 250, 150, 300 % 256 /* 44 */, 100};
    const Threshold threshold = decode::DefaultThreshold(codes, kVoltsPerCode);
    // Range 0.44 V .. 2.5 V: middle 1.47 V, a tenth of 2.06 V each side.
    EXPECT_NEAR(threshold.lowVolts, 1.47 - 0.206, 1e-9);
    EXPECT_NEAR(threshold.highVolts, 1.47 + 0.206, 1e-9);
}

TEST(Schmitt, HoldsBetweenTheThresholdsAndFollowsBeyondThem) {
    // At 0.01 V per code the thresholds are codes 100 and 200, and their middle is code 150.
    const Threshold threshold{1.0, 2.0};
    struct Case {
        const char* what;
        std::vector<uint8_t> codes;
        std::vector<uint8_t> levels;
    };
    // In the first case 140 starts low, 190 holds, 210 goes high, 150 holds high and 90 goes low.
    // The third shows that the comparison is strict: 200 is exactly the high threshold, so the
    // level stays 0.
    const Case cases[] = {
        {"starts low below the middle", {140, 190, 210, 150, 90}, {0, 0, 1, 1, 0}},
        {"starts high above the middle", {160, 110, 99, 150, 201}, {1, 1, 0, 0, 1}},
        {"equal to a threshold holds", {50, 200, 100, 200}, {0, 0, 0, 0}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ToLogic(c.codes, kVoltsPerCode, threshold), c.levels);
    }
}

// A single number sets both thresholds to the same voltage, which leaves no band in which the
// level holds. A low above the high, as in 2,1, is refused.
TEST(Schmitt, ThresholdReadsLowHighOrOneLevel) {
    struct Case {
        const char* text;
        bool ok;
        double low, high;
    };
    const Case cases[] = {
        {"1.2,2.1", true, 1.2, 2.1}, {"1.65", true, 1.65, 1.65}, {"2,1", false, 0, 0},
        {"x", false, 0, 0},          {"1,", false, 0, 0},        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto threshold = decode::ParseThreshold(c.text, why);
        // An ASSERT, since the branch below dereferences the threshold whenever the case expects
        // one.
        ASSERT_EQ(threshold.has_value(), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(threshold->lowVolts, c.low);
            EXPECT_DOUBLE_EQ(threshold->highVolts, c.high);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

} // namespace
