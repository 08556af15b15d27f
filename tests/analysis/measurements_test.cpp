// Measurements of small synthetic sweeps with known answers.

#include "analysis/measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace {

using analysis::MeasureSweep;
using analysis::Reading;

std::vector<uint8_t> Square(int periods, int periodSamples, int highSamples, uint8_t low = 20,
                            uint8_t high = 220, int phase = 0) {
    std::vector<uint8_t> s;
    for (int i = 0; i < periods * periodSamples; ++i)
        s.push_back(((i + phase) % periodSamples) < highSamples ? high : low);
    return s;
}

// A sine of the given period with bounded noise from a fixed generator.
std::vector<uint8_t> NoisySine(int count, double periodSamples, int noisePeak) {
    std::vector<uint8_t> s;
    uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const int noise = static_cast<int>(state >> 24) % (2 * noisePeak + 1) - noisePeak;
        const double v = 128.0 + 100.0 * std::sin(2.0 * std::numbers::pi * i / periodSamples);
        s.push_back(static_cast<uint8_t>(std::lround(v) + noise));
    }
    return s;
}

// Samples lost in the middle of the sweep, as when sampling stalls.
std::vector<uint8_t> WithGap(std::vector<uint8_t> s, std::size_t at, std::size_t lost) {
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(at),
            s.begin() + static_cast<std::ptrdiff_t>(at + lost));
    return s;
}

struct TimingCase {
    const char* name;
    std::vector<uint8_t> codes;
    double periodSamples; // expected, 0 when no period is expected
    double dutyPercent;
    int wholePeriods;
    const char* reason; // expected for the timing values, or null
};

class Timing : public testing::TestWithParam<TimingCase> {};

TEST_P(Timing, FrequencyPeriodDutyAndPeriodsOrTheReason) {
    const TimingCase& c = GetParam();
    const double samplePeriodUs = 2.0;
    const auto m = MeasureSweep(c.codes, samplePeriodUs, 1.0);
    for (const Reading& r : {m.frequency, m.period, m.duty, m.periods}) {
        if (c.reason) {
            ASSERT_FALSE(r.Valid());
            EXPECT_EQ(std::string(r.reason), c.reason);
        } else {
            ASSERT_TRUE(r.Valid()) << r.reason;
            EXPECT_TRUE(std::isfinite(r.value));
        }
    }
    if (c.reason)
        return;
    const double seconds = c.periodSamples * samplePeriodUs * 1e-6;
    EXPECT_NEAR(m.period.value, seconds, seconds * 1e-3);
    EXPECT_NEAR(m.frequency.value, 1.0 / seconds, 1e-3 / seconds);
    EXPECT_NEAR(m.duty.value, c.dutyPercent, 0.5);
    EXPECT_EQ(m.periods.value, c.wholePeriods);
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, Timing,
    testing::Values(
        TimingCase{"SquareHalf", Square(10, 100, 50), 100, 50, 9, nullptr},
        TimingCase{"SquareQuarterStartingLow", Square(8, 60, 15, 20, 220, 30), 60, 25, 7, nullptr},
        TimingCase{"DutyNearZero", Square(5, 200, 1), 200, 0.5, 4, nullptr},
        TimingCase{"DutyNearOne", Square(5, 200, 199), 200, 99.5, 4, nullptr},
        TimingCase{"SmallSwingAboveHysteresis", Square(6, 40, 20, 100, 108), 40, 50, 5, nullptr},
        // Noise of +-2 codes would add edges at every mid-level crossing
        // without the hysteresis.
        TimingCase{"NoisySine", NoisySine(2000, 125.0, 2), 125, 50, 15, nullptr},
        // The period with the gap in it does not count.
        TimingCase{"GapInTheSampling", WithGap(Square(10, 100, 50), 520, 30), 100, 50, 8, nullptr},
        TimingCase{"Flat", std::vector<uint8_t>(500, 77), 0, 0, 0, analysis::kReasonFlat},
        TimingCase{"NoiseOnly", NoisySine(500, 1e12, 3), 0, 0, 0, analysis::kReasonFlat},
        TimingCase{"SingleEdge", Square(1, 400, 200, 20, 220, 200), 0, 0, 0,
                   analysis::kReasonUnderOnePeriod},
        TimingCase{"OneSample", {200}, 0, 0, 0, analysis::kReasonFlat},
        TimingCase{"Empty", {}, 0, 0, 0, analysis::kReasonNoSamples}),
    [](const testing::TestParamInfo<TimingCase>& param) { return param.param.name; });

TEST(Levels, VoltsFollowTheCodesAndTheInputCorrection) {
    // Half the samples at code 0, half at 128; correction 2 doubles the range.
    std::vector<uint8_t> s(1000, 0);
    for (std::size_t i = 0; i < s.size(); i += 2)
        s[i] = 128;
    const auto m = MeasureSweep(s, 1.0, 2.0);
    const double volts128 = 128 * 5.0 * 2.0 / 256; // 5 V
    EXPECT_DOUBLE_EQ(m.minimum.value, 0.0);
    EXPECT_DOUBLE_EQ(m.maximum.value, volts128);
    EXPECT_DOUBLE_EQ(m.peakToPeak.value, volts128);
    EXPECT_DOUBLE_EQ(m.mean.value, volts128 / 2);
    EXPECT_DOUBLE_EQ(m.rms.value, volts128 / std::sqrt(2.0));
}

TEST(Levels, AMillionFullScaleSamplesSumWithoutOverflow) {
    const std::vector<uint8_t> s(1'000'000, 255);
    const auto m = MeasureSweep(s, 1.0, 1.0);
    EXPECT_DOUBLE_EQ(m.mean.value, 255 * 5.0 / 256);
    EXPECT_DOUBLE_EQ(m.rms.value, 255 * 5.0 / 256);
}

TEST(Levels, AnEmptySweepHasNoValuesButAReason) {
    const auto m = MeasureSweep({}, 1.0, 1.0);
    for (const auto& row : analysis::MeasurementRows(m)) {
        EXPECT_FALSE(row.reading.Valid()) << row.name;
        EXPECT_STREQ(row.reading.reason, analysis::kReasonNoSamples);
    }
}

TEST(Timing, AnUnmeasuredSamplePeriodGivesNoFrequencyButKeepsTheDuty) {
    const auto m = MeasureSweep(Square(4, 50, 25), 0.0, 1.0);
    EXPECT_STREQ(m.frequency.reason, analysis::kReasonNoSamplePeriod);
    EXPECT_STREQ(m.period.reason, analysis::kReasonNoSamplePeriod);
    ASSERT_TRUE(m.duty.Valid());
    EXPECT_NEAR(m.duty.value, 50.0, 0.5);
}

TEST(Rows, NamesAreSingleWordsSoPrintedLinesSplitIntoNameValueUnit) {
    for (const auto& row : analysis::MeasurementRows(MeasureSweep(Square(3, 10, 5), 1.0, 1.0)))
        EXPECT_EQ(std::string(row.name).find(' '), std::string::npos) << row.name;
}

} // namespace

namespace {

// A processed sweep's fractional codes, measured as they are: a square
// wave between 100.25 and 150.75 whose rounded bytes (100 and 151) would
// read a quarter code off at each level.
std::vector<float> FractionalSquare(int periods, int periodSamples) {
    std::vector<float> s;
    for (int i = 0; i < periods * periodSamples; ++i)
        s.push_back(i % periodSamples < periodSamples / 4 ? 150.75f : 100.25f);
    return s;
}

} // namespace

TEST(ProcessedSweep, LevelsAndTimingUseTheFractionalCodes) {
    const std::vector<float> values = FractionalSquare(10, 40);
    const auto m = analysis::MeasureProcessedSweep(values, 1.0, 1.0);
    const double v = analysis::CodeToVolts(1, 1.0);
    EXPECT_DOUBLE_EQ(m.minimum.value, 100.25 * v);
    EXPECT_DOUBLE_EQ(m.maximum.value, 150.75 * v);
    EXPECT_DOUBLE_EQ(m.peakToPeak.value, 50.5 * v);
    EXPECT_NEAR(m.mean.value, (150.75 + 3 * 100.25) / 4 * v, 1e-12);
    EXPECT_NEAR(m.rms.value, std::sqrt((150.75 * 150.75 + 3 * 100.25 * 100.25) / 4) * v, 1e-12);
    EXPECT_NEAR(m.period.value, 40e-6, 1e-12);
    EXPECT_NEAR(m.duty.value, 25.0, 1e-9);
    EXPECT_EQ(m.periods.value, 9.0);
}

// Swings within the hysteresis band are flat, as for codes, however many
// fractional steps they take.
TEST(ProcessedSweep, ASwingWithinTheHysteresisIsFlat) {
    std::vector<float> values;
    for (int i = 0; i < 400; ++i)
        values.push_back(120.0f + 5.5f * static_cast<float>(i % 40 < 20));
    EXPECT_STREQ(analysis::MeasureProcessedSweep(values, 1.0, 1.0).frequency.reason,
                 analysis::kReasonFlat);
    EXPECT_STREQ(analysis::MeasureProcessedSweep({}, 1.0, 1.0).mean.reason,
                 analysis::kReasonNoSamples);
}

// Peak detect: the extremes come from the envelope, so a one-conversion
// glitch shows in the maximum; mean and timing from the pairs' middles.
TEST(ProcessedSweep, PeakPairsGiveTheExtremes) {
    const std::vector<float> middles = FractionalSquare(10, 40);
    std::vector<float> pairs;
    for (const float m : middles) {
        pairs.push_back(m - 1.0f);
        pairs.push_back(m + 1.0f);
    }
    pairs[2 * 77 + 1] = 250.0f; // the glitch
    const auto m = analysis::MeasureProcessedSweep(middles, 1.0, 1.0, pairs);
    const double v = analysis::CodeToVolts(1, 1.0);
    EXPECT_DOUBLE_EQ(m.minimum.value, 99.25 * v);
    EXPECT_DOUBLE_EQ(m.maximum.value, 250.0 * v);
    EXPECT_DOUBLE_EQ(m.peakToPeak.value, (250.0 - 99.25) * v);
    EXPECT_NEAR(m.mean.value, (150.75 + 3 * 100.25) / 4 * v, 1e-12);
    EXPECT_NEAR(m.period.value, 40e-6, 1e-12);
}
