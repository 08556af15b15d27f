// Statistics of the measurements over sweeps: the running values against
// known answers, skipped sweeps, and which changes start them again.

#include "analysis/measurement_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using analysis::MeasurementStatistics;
using analysis::Reading;
using analysis::RunningStatistics;
using analysis::StatisticsSettings;

// A null reason goes with a reading that has a value; a missing one carries the reason instead.
Reading Value(double v) {
    return {v, nullptr};
}

// The squared distances from the mean 5 add up to 32. Divided by all eight values that is 4, so
// the deviation is 2; dividing by seven, as for a sample, would give about 2.14.
TEST(RunningStatistics, MinimumMaximumMeanAndPopulationDeviation) {
    RunningStatistics s;
    for (double v : {2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0})
        s.Add(Value(v));
    EXPECT_EQ(s.Count(), 8u);
    EXPECT_DOUBLE_EQ(s.Minimum().value, 2.0);
    EXPECT_DOUBLE_EQ(s.Maximum().value, 9.0);
    EXPECT_DOUBLE_EQ(s.Mean().value, 5.0);
    EXPECT_DOUBLE_EQ(s.StandardDeviation().value, 2.0);
    EXPECT_DOUBLE_EQ(s.Current().value, 9.0);
}

// Before the first value the results must be invalid, not 0, which could pass for a measurement.
TEST(RunningStatistics, NothingCountedHasNoValues) {
    RunningStatistics s;
    EXPECT_FALSE(s.Current().Valid());
    for (const Reading& r : {s.Minimum(), s.Maximum(), s.Mean(), s.StandardDeviation()})
        EXPECT_FALSE(r.Valid());
}

TEST(RunningStatistics, SweepsWithoutAValueAreSkippedAndCounted) {
    RunningStatistics s;
    s.Add(Value(1.0));
    // The 0.0 here is only a filler: if it were counted, the minimum would be 0 and the mean 1.33.
    // The NaN below has no reason set and must be skipped all the same.
    s.Add({0.0, analysis::kReasonFlat});
    s.Add(Value(3.0));
    s.Add(Value(std::nan("")));
    EXPECT_EQ(s.Count(), 2u);
    EXPECT_EQ(s.Skipped(), 2u);
    EXPECT_DOUBLE_EQ(s.Mean().value, 2.0);
    EXPECT_DOUBLE_EQ(s.Minimum().value, 1.0);
    // The latest sweep had none: the current value says so.
    EXPECT_FALSE(s.Current().Valid());
}

TEST(RunningStatistics, KeepsItsDigitsOverManyValuesFarFromZero) {
    // A day of 1 kHz readings around 1 kHz: a sum of squares would cancel.
    RunningStatistics s;
    // Equal numbers of values lie 0.001 above and below 1000, which makes that the exact
    // deviation. The mean of the squares is near 1e6, where doubles are about 1e-10 apart; against
    // a variance of 1e-6 a single such step moves the deviation by some 6e-8, far beyond the
    // tolerance.
    for (int i = 0; i < 1'000'000; ++i)
        s.Add(Value(1000.0 + (i % 2 == 0 ? 0.001 : -0.001)));
    EXPECT_NEAR(s.Mean().value, 1000.0, 1e-9);
    EXPECT_NEAR(s.StandardDeviation().value, 0.001, 1e-9);
}

// The hysteresis, holdoff and trigger position keep their defaults, so the reset rules must change
// them to something other than those. A new setting needs a rule in the table below.
StatisticsSettings Base() {
    StatisticsSettings s;
    s.samplePeriodUs = 3.0;
    s.inputCorrection = 1.0;
    s.sampleCount = 6000;
    s.timeBase = 1.0;
    s.yCorrection = 1.0;
    s.triggerMode = 1;
    s.triggerSlope = 1;
    s.triggerLevel = 26;
    s.acquireType = 0;
    s.acquireCount = 16;
    s.source = "simulated converter";
    return s;
}

// Each rule edits a copy of the base settings, so one change is tested at a time.
struct ResetRule {
    const char* change;
    std::function<void(StatisticsSettings&)> apply;
    bool resets;
};

TEST(MeasurementStatistics, ResetRules) {
    const std::vector<ResetRule> rules = {
        {"nothing", [](StatisticsSettings&) {}, false},
        {"sample period", [](StatisticsSettings& s) { s.samplePeriodUs = 2.9; }, true},
        {"input correction", [](StatisticsSettings& s) { s.inputCorrection = 2.0; }, true},
        {"sample count", [](StatisticsSettings& s) { s.sampleCount = 12000; }, true},
        {"time base", [](StatisticsSettings& s) { s.timeBase = 0.5; }, true},
        {"Y base", [](StatisticsSettings& s) { s.yCorrection = 2.0; }, true},
        {"trigger mode", [](StatisticsSettings& s) { s.triggerMode = 0; }, true},
        {"trigger slope", [](StatisticsSettings& s) { s.triggerSlope = 0; }, true},
        {"trigger level", [](StatisticsSettings& s) { s.triggerLevel = 40; }, true},
        {"noise reject", [](StatisticsSettings& s) { s.triggerHysteresis = 3.0; }, true},
        {"holdoff", [](StatisticsSettings& s) { s.triggerHoldoff = 0.1; }, true},
        {"trigger position", [](StatisticsSettings& s) { s.triggerPosition = 50; }, true},
        {"acquisition type", [](StatisticsSettings& s) { s.acquireType = 1; }, true},
        {"acquisition count", [](StatisticsSettings& s) { s.acquireCount = 32; }, true},
        {"signal source", [](StatisticsSettings& s) { s.source = "LPT1 0x378"; }, true},
    };
    analysis::SweepMeasurements sweep;
    sweep.frequency = Value(1000.0);
    for (const ResetRule& rule : rules) {
        SCOPED_TRACE(rule.change);
        MeasurementStatistics stats;
        const StatisticsSettings before = Base();
        // Two sweeps first, so that the third tells the outcomes apart: three counted when nothing
        // was reset, one when it was.
        stats.Add(sweep, before);
        stats.Add(sweep, before);
        StatisticsSettings after = before;
        rule.apply(after);
        // Add returns whether it started again. The sweep that brings the new settings is itself
        // counted, so the count after a reset is 1, not 0.
        EXPECT_EQ(stats.Add(sweep, after), rule.resets);
        const std::size_t frequency = *analysis::MeasurementRowIndex("Frequency");
        EXPECT_EQ(stats.Of(frequency).Count(), rule.resets ? 1u : 3u);
        EXPECT_EQ(stats.Sweeps(), rule.resets ? 1u : 3u);
    }
}

TEST(MeasurementStatistics, FollowResetsBeforeTheNextSweepAndResetDropsAll) {
    analysis::SweepMeasurements sweep;
    sweep.frequency = Value(1000.0);
    MeasurementStatistics stats;
    stats.Add(sweep, Base());
    StatisticsSettings slower = Base();
    slower.timeBase = 0.25;
    EXPECT_FALSE(stats.Follow(Base()));
    EXPECT_EQ(stats.Sweeps(), 1u);
    // Follow compares settings without counting a sweep. It drops the old values at once and
    // remembers the new settings, which is why the Add below finds nothing changed and returns
    // false.
    EXPECT_TRUE(stats.Follow(slower));
    EXPECT_EQ(stats.Sweeps(), 0u);
    // The sweep under the new settings counts without a second reset.
    EXPECT_FALSE(stats.Add(sweep, slower));
    stats.Reset();
    EXPECT_EQ(stats.Sweeps(), 0u);
    EXPECT_EQ(stats.Of(*analysis::MeasurementRowIndex("Frequency")).Count(), 0u);
}

TEST(MeasurementStatistics, EveryRowFollowsItsMeasurement) {
    // Each row gets its own pair of values, 0.1 and 0.3 against 40 and 60, so a row wired to
    // another's measurement would show a wrong mean.
    analysis::SweepMeasurements a, b;
    a.minimum = Value(0.1);
    b.minimum = Value(0.3);
    a.duty = Value(40.0);
    b.duty = Value(60.0);
    MeasurementStatistics stats;
    stats.Add(a, Base());
    stats.Add(b, Base());
    EXPECT_DOUBLE_EQ(stats.Of(*analysis::MeasurementRowIndex("Minimum")).Mean().value, 0.2);
    EXPECT_DOUBLE_EQ(stats.Of(*analysis::MeasurementRowIndex("Duty")).Mean().value, 50.0);
    // An unknown name gives an empty optional, so only names known to exist may be dereferenced
    // directly as above.
    EXPECT_FALSE(analysis::MeasurementRowIndex("Nonsense"));
}

} // namespace
