/*
 * Checks the arithmetic and the texts behind the control bar: slider positions become scale
 * factors, the factors become read-outs, and typed text becomes a sample count. The functions are
 * called directly with plain values, with no control bar built. The last suite compares the texts
 * with those of the view's annotations, so that one value does not read differently in two places.
 */
#include "display/annotations.h"
#include "frame/control_bar_values.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

// A slider position and a sample period in microseconds, with the text expected for them.
struct TimeReadOut {
    int position;
    float period;
    const char* text;
};

class TimeBaseReadOutTest : public ::testing::TestWithParam<TimeReadOut> {};

// The time shown is the period divided by the time base, which is in pixels per sample. Position
// 2000 gives a factor of 0.025, so a period of 1.0 reads 1 / 0.025 = 40.00. A period of zero reads
// 0.00.
TEST_P(TimeBaseReadOutTest, ShowsTheTimeOnePixelSpans) {
    const TimeReadOut& c = GetParam();
    EXPECT_EQ(FormatTimePerPixel(c.period, TimeBaseForPosition(c.position)), c.text);
}

INSTANTIATE_TEST_SUITE_P(Positions, TimeBaseReadOutTest,
                         ::testing::Values(TimeReadOut{50, 1.0f, "1.00 \u00B5s/pixel"},
                                           TimeReadOut{1, 1.0f, "0.02 \u00B5s/pixel"},
                                           TimeReadOut{2000, 1.0f, "40.00 \u00B5s/pixel"},
                                           TimeReadOut{50, 3.0f, "3.00 \u00B5s/pixel"},
                                           TimeReadOut{50, 0.0f, "0.00 \u00B5s/pixel"}));

// The time base falls as its slider rises, 50 / position, so position 0 has no finite factor. The
// other two rise with theirs: position / 10 for Y and position / 50 for the input. Factors such as
// 0.1 have no exact float, hence the comparison with a small tolerance.
TEST(ScaleFactors, FollowTheSliderPositions) {
    EXPECT_FLOAT_EQ(TimeBaseForPosition(50), 1.0f);
    EXPECT_FLOAT_EQ(TimeBaseForPosition(1), 50.0f);
    EXPECT_FLOAT_EQ(TimeBaseForPosition(2000), 0.025f);
    EXPECT_FLOAT_EQ(YCorrectionForPosition(10), 1.0f);
    EXPECT_FLOAT_EQ(YCorrectionForPosition(1), 0.1f);
    EXPECT_FLOAT_EQ(InputCorrectionForPosition(50), 1.0f);
    EXPECT_FLOAT_EQ(InputCorrectionForPosition(2), 0.04f);
}

struct VoltReadOut {
    int yPosition;
    int correctionPosition;
    const char* millivolts;
    const char* maxInput;
};

class VoltageReadOutTest : public ::testing::TestWithParam<VoltReadOut> {};

// The expected texts follow 5000 mV / 256 = 19.53 at factors of 1.0, multiplied by the input
// factor and divided by the Y factor. Positions 1 and 2 give 19.53 * 0.04 / 0.1 = 7.81. Full scale
// is 5 V times the input factor and does not depend on Y.
TEST_P(VoltageReadOutTest, ShowsMillivoltsPerPixelAndFullScale) {
    const VoltReadOut& c = GetParam();
    const float input = InputCorrectionForPosition(c.correctionPosition);
    EXPECT_EQ(FormatMillivoltsPerPixel(input, YCorrectionForPosition(c.yPosition)), c.millivolts);
    EXPECT_EQ(FormatMaxInput(input), c.maxInput);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, VoltageReadOutTest,
    ::testing::Values(VoltReadOut{10, 50, "19.53 mV/pixel", "max input:5.0V"},
                      VoltReadOut{10, 250, "97.66 mV/pixel", "max input:25.0V"},
                      VoltReadOut{1, 2, "7.81 mV/pixel", "max input:0.2V"},
                      VoltReadOut{100, 50, "1.95 mV/pixel", "max input:5.0V"}));

// A count of zero gives an empty text, not "0", so code that reads the text back must accept an
// empty string.
TEST(FieldTexts, SampleCountPrintsNothingForZero) {
    EXPECT_EQ(FormatSampleCount(0), "");
    EXPECT_EQ(FormatSampleCount(6000), "6000");
    EXPECT_EQ(FormatSamplingPeriod(3.0f), "3.00");
}

struct Parse {
    const char* text;
    long value;
};

class LeadingNumberTest : public ::testing::TestWithParam<Parse> {};

// Leading blanks and a sign are accepted, and reading stops at the first character that is no
// digit, so "12 34" gives 12. Text without a number gives 0, and a number too large for long stops
// at the nearest limit.
TEST_P(LeadingNumberTest, ReadsLikeAtolWithoutOverflow) {
    EXPECT_EQ(ParseLeadingNumber(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, LeadingNumberTest,
                         ::testing::Values(Parse{"6000", 6000}, Parse{"  42abc", 42},
                                           Parse{"+7", 7}, Parse{"-5", -5}, Parse{"abc", 0},
                                           Parse{"", 0}, Parse{"12 34", 12}, Parse{"-", 0},
                                           Parse{"99999999999999999999999", LONG_MAX},
                                           Parse{"-99999999999999999999999", LONG_MIN}));

// An empty optional means the typed text needs no replacement. That holds for the limit itself,
// for negative numbers and for text without a number; the 20-digit entry is capped like any other
// large one.
TEST(SampleBufferField, CapsATypedNumberAboveOneMillion) {
    EXPECT_EQ(CappedSampleBufferText("2000000"), std::optional<std::string>("1000000"));
    EXPECT_EQ(CappedSampleBufferText("99999999999999999999"),
              std::optional<std::string>("1000000"));
    EXPECT_EQ(CappedSampleBufferText("1000000"), std::nullopt);
    EXPECT_EQ(CappedSampleBufferText("-3000000"), std::nullopt);
    EXPECT_EQ(CappedSampleBufferText("abc"), std::nullopt);
}

// The two ends are treated differently: a length that is too large is cut to 1,000,000, while a
// negative one yields no value at all. Zero is a real result, so callers must test the optional
// and not the number.
TEST(SampleBufferField, CommitsOnlyLengthsWithinTheBuffer) {
    EXPECT_EQ(SampleCountFromEntry(0), std::optional<uint32_t>(0));
    EXPECT_EQ(SampleCountFromEntry(6000), std::optional<uint32_t>(6000));
    EXPECT_EQ(SampleCountFromEntry(1'000'000), std::optional<uint32_t>(1'000'000));
    EXPECT_EQ(SampleCountFromEntry(LONG_MAX), std::optional<uint32_t>(1'000'000));
    EXPECT_EQ(SampleCountFromEntry(-1), std::nullopt);
    EXPECT_EQ(SampleCountFromEntry(LONG_MIN), std::nullopt);
}

// The control bar and the view round a value exactly half-way between two
// read-outs alike.
class HalfWayTest : public ::testing::TestWithParam<float> {};

// The texts are compared with one another, not with a fixed string, so the test demands agreement
// without saying which way a half is rounded.
TEST_P(HalfWayTest, ReadsTheSameInTheControlBarAndTheView) {
    const float value = GetParam();
    const std::string bar = FormatSamplingPeriod(value);
    EXPECT_EQ(BoxTimeText(value).toStdString(), bar + "\u00B5s");
    EXPECT_EQ(TriggerLabelText(value).toStdString(), "TRG   " + bar + " V");
    // A time base of 1.0 leaves the value unscaled, so only the rounding can differ.
    EXPECT_EQ(FormatTimePerPixel(value, 1.0f), bar + " \u00B5s/pixel");
}

// These are multiples of 1/8 and exact in binary, so they really lie half-way between two-decimal
// texts. The lower neighbour is even for 0.625 (0.62) and odd for 0.375 (0.37), which separates
// rounding to even from rounding down or up.
INSTANTIATE_TEST_SUITE_P(Values, HalfWayTest, ::testing::Values(0.625f, 0.375f, 2.125f, 1.875f));

} // namespace
