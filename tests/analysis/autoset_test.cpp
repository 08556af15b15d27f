// Autoset on sweeps the simulated converter takes on its virtual clock: sines
// of 50 Hz, 1 kHz and 20 kHz and the calibrator land within their ranges; a
// steady level and plain noise change only the vertical scale.
#include "analysis/autoset.h"

#include "acquisition/port.h"
#include "acquisition/sweep.h"
#include "platform/bus_clock.h"
#include "platform/event.h"
#include "platform/signal_generators.h"
#include "platform/simulated_converter.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using analysis::Autoset;
using analysis::AutosetFinding;
using analysis::AutosetInput;
using analysis::AutosetResult;

// Three bus cycles of 1 us per conversion at one wait cycle.
constexpr double kSamplePeriodUs = 3.0;
constexpr int kViewWidth = 800;
constexpr int kTraceHeight = 480;

// The control bar's scales: 50 / position pixels per sample, position / 10
// pixels per code.
float TimeBaseAt(int position) {
    // Positions start at 1, so the division is defined. The scale falls from 50 at position 1 to
    // 0.025 at 2000, and the 800 pixel view spans 16 x position samples.
    return 50.0f / static_cast<float>(position);
}
// Grows with the position, opposite to the time base.
float YBaseAt(int position) {
    return static_cast<float>(position) * 0.1f;
}

// The level does not depend on the time, and the ack stays low, so a hardware trigger would find
// no edge in it.
class SteadyInput final : public platform::AnalogInput {
  public:
    explicit SteadyInput(double volts) : m_fVolts(volts) {}
    double VoltsAt(int64_t) override { return m_fVolts; }
    bool AckAt(int64_t) const override { return false; }

  private:
    double m_fVolts;
};

// Owns the converter until it returns, so the former backend must be set again before that;
// otherwise the global would point at a destroyed object.
std::vector<uint8_t> TakeSweep(std::unique_ptr<platform::SimulatedConverter> converter,
                               uint32_t count) {
    platform::PortBackend* previous = GetPortBackend();
    SetPortBackend(converter.get());
    SweepSettings settings;
    settings.nTriggerMode = 0;
    settings.nSampleCount = count;
    // kSamplePeriodUs assumes this one wait cycle: change the two together.
    settings.nWaitCycles = 1;
    // The capture gets a bare pointer without a size, so the buffer must hold at least
    // nSampleCount codes. The eight spare bytes are cut off again before the return.
    std::vector<uint8_t> codes(count + 8, 0);
    platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
    StopPoll stop{stopEvent};
    // ASSERT_TRUE would not compile in a function that returns a value, and going on after a
    // failure lets the backend be restored.
    EXPECT_TRUE(SearchAndCapture(codes.data(), settings, stop));
    SetPortBackend(previous);
    codes.resize(count);
    return codes;
}

std::vector<uint8_t> SweepOf(std::unique_ptr<platform::AnalogInput> input, uint32_t count) {
    // A new clock for each sweep, so no sweep depends on the time an earlier one used up.
    auto clock = std::make_shared<platform::VirtualBusClock>();
    return TakeSweep(std::make_unique<platform::SimulatedConverter>(clock, std::move(input)),
                     count);
}

std::vector<uint8_t> SweepOfSignal(const std::string& text, uint32_t count) {
    const auto described = platform::ParseSignalDescription(text);
    EXPECT_TRUE(described) << text;
    return SweepOf(platform::CreateGeneratedInput(*described), count);
}

AutosetResult AutosetOf(const std::vector<uint8_t>& codes, bool triggerApplies = true) {
    AutosetInput input;
    input.triggerApplies = triggerApplies;
    input.codes = codes;
    input.samplePeriodUs = kSamplePeriodUs;
    input.viewWidth = kViewWidth;
    input.traceHeight = kTraceHeight;
    // First position, last position and the function that turns a position into its scale.
    input.timeBase = {1, 2000, &TimeBaseAt};
    input.yBase = {1, 100, &YBaseAt};
    return Autoset(input);
}

// The vertical rule every finding keeps: the top code under the top of the
// view, and the signal filling most of it.
void ExpectVerticalFill(const std::vector<uint8_t>& codes, const AutosetResult& r) {
    ASSERT_TRUE(r.yBasePosition);
    const auto [lo, hi] = std::minmax_element(codes.begin(), codes.end());
    // The fill is measured from code 0, not from the lowest code. For a top code of 230, position
    // 18 puts it at 414 pixels, between 384 and 480, while position 19 would give 437, past the
    // aimed 432.
    const double scale = YBaseAt(*r.yBasePosition);
    EXPECT_LE(*hi * scale, kTraceHeight);
    EXPECT_GE(*hi * scale, 0.8 * kTraceHeight);
    // One step further would reach past the aimed top.
    EXPECT_GT(*hi * YBaseAt(*r.yBasePosition + 1), 0.9 * kTraceHeight);
    (void)lo;
}

// The sweep must hold several periods. At 3 us per sample a 50 Hz period takes 6667 samples, so
// 6000 would hold less than one and 60000 hold nine; at 1 kHz a period takes 333 samples and 6000
// hold eighteen.
struct PeriodicCase {
    const char* name;
    std::string signal; // "" for the calibrator
    uint32_t sweepLength;
    double frequencyHz;
};

class AutosetPeriodic : public testing::TestWithParam<PeriodicCase> {};

TEST_P(AutosetPeriodic, LandsWithinItsRanges) {
    const PeriodicCase& c = GetParam();
    const std::vector<uint8_t> codes =
        c.signal.empty() ? TakeSweep(platform::CreateCalibratedConverter(
                                         std::make_shared<platform::VirtualBusClock>()),
                                     c.sweepLength)
                         : SweepOfSignal(c.signal, c.sweepLength);
    const AutosetResult r = AutosetOf(codes);
    ASSERT_EQ(r.finding, AutosetFinding::kPeriodic) << r.message;
    EXPECT_NEAR(r.frequencyHz, c.frequencyHz, 0.02 * c.frequencyHz);
    ASSERT_TRUE(r.timeBasePosition);
    // At 1 kHz this is 333.3 samples. The view spans 16 x position samples, so positions 42 to 104
    // show the required two to five periods.
    const double periodSamples = 1e6 / (c.frequencyHz * kSamplePeriodUs);
    const double periods = analysis::PeriodsOnView(periodSamples, TimeBaseAt(*r.timeBasePosition),
                                                   kViewWidth, codes.size());
    EXPECT_GE(periods, 2.0);
    EXPECT_LE(periods, 5.0);
    ExpectVerticalFill(codes, r);
    // The software trigger at the middle of the swing, in pixels of the new Y base.
    const auto [lo, hi] = std::minmax_element(codes.begin(), codes.end());
    ASSERT_TRUE(r.triggerLevel);
    // The level is in pixels, not codes: codes 25 to 230 at position 18 have their middle at 127.5
    // x 1.8 = 229.5. One pixel of tolerance accepts a whole number on either side.
    EXPECT_NEAR(*r.triggerLevel, (*lo + *hi) / 2.0 * YBaseAt(*r.yBasePosition), 1.0);
    EXPECT_FALSE(r.clipped);
    EXPECT_NE(r.message.find("Hz"), std::string::npos) << r.message;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, AutosetPeriodic,
    testing::Values(PeriodicCase{"sine50Hz", "sine:freq=50,vpp=4,offset=2.5", 60000, 50.0},
                    PeriodicCase{"sine1kHz", "sine:freq=1000,vpp=2,offset=1.5", 6000, 1000.0},
                    PeriodicCase{"sine20kHz", "sine:freq=20000,vpp=4,offset=2.5,noise=0.05,seed=3",
                                 6000, 20000.0},
                    PeriodicCase{"calibrator", "", 6000, 1000.0}),
    [](const testing::TestParamInfo<PeriodicCase>& p) { return std::string(p.param.name); });

struct VerticalOnlyCase {
    const char* name;
    double volts;
    double noiseRms;
    AutosetFinding finding;
};

class AutosetVerticalOnly : public testing::TestWithParam<VerticalOnlyCase> {};

TEST_P(AutosetVerticalOnly, SaysWhyAndLeavesTimeBaseAndTrigger) {
    const VerticalOnlyCase& c = GetParam();
    // Held as the base type so that the noise can wrap it below; the wrapper takes over the steady
    // input and then replaces it in the same variable.
    std::unique_ptr<platform::AnalogInput> input = std::make_unique<SteadyInput>(c.volts);
    if (c.noiseRms > 0.0)
        input = std::make_unique<platform::NoisyInput>(std::move(input), c.noiseRms, 7);
    const std::vector<uint8_t> codes = SweepOf(std::move(input), 6000);
    const AutosetResult r = AutosetOf(codes);
    EXPECT_EQ(r.finding, c.finding) << r.message;
    // An empty optional means that this control stays as it is.
    EXPECT_FALSE(r.timeBasePosition);
    EXPECT_FALSE(r.triggerLevel);
    ExpectVerticalFill(codes, r);
    EXPECT_NE(r.message.find("only the vertical scale changed"), std::string::npos) << r.message;
}

// Noise of 0.01 V rms must still count as steady, while 0.4 V rms must be told apart from both a
// level and a periodic signal.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AutosetVerticalOnly,
    testing::Values(VerticalOnlyCase{"dc", 3.0, 0.0, AutosetFinding::kSteady},
                    VerticalOnlyCase{"dcWithLastBitNoise", 1.2, 0.01, AutosetFinding::kSteady},
                    VerticalOnlyCase{"noise", 2.5, 0.4, AutosetFinding::kNoise}),
    [](const testing::TestParamInfo<VerticalOnlyCase>& p) { return std::string(p.param.name); });

TEST(Autoset, ReportsASignalClippedAtTheConverter) {
    // 8 V peak to peak around 2.5 V asks for -1.5 V to 6.5 V. Clipping is a flag beside the
    // finding, so the signal must still be found periodic.
    const std::vector<uint8_t> codes = SweepOfSignal("sine:freq=1000,vpp=8,offset=2.5", 6000);
    const AutosetResult r = AutosetOf(codes);
    EXPECT_EQ(r.finding, AutosetFinding::kPeriodic);
    EXPECT_TRUE(r.clipped);
    EXPECT_NE(r.message.find("clipped"), std::string::npos) << r.message;
}

// Samples no trigger lines up (the roll, a recording): the scales as for a
// sweep, the trigger left alone, and the message says why.
TEST(Autoset, WhereNoTriggerAppliesOnlyTheScalesAreSet) {
    const std::vector<uint8_t> codes = SweepOfSignal("sine:freq=1000,vpp=3,offset=2.5", 6000);
    // Both calls get the same codes, so a difference between the results can come only from the
    // trigger flag.
    const AutosetResult withTrigger = AutosetOf(codes);
    const AutosetResult r = AutosetOf(codes, false);
    ASSERT_EQ(r.finding, AutosetFinding::kPeriodic) << r.message;
    EXPECT_EQ(r.timeBasePosition, withTrigger.timeBasePosition);
    EXPECT_EQ(r.yBasePosition, withTrigger.yBasePosition);
    EXPECT_FALSE(r.triggerLevel);
    EXPECT_NE(r.message.find("the trigger does not apply"), std::string::npos) << r.message;
}

TEST(Autoset, FrequenciesAreSaidToThreeDigitsInTheirUnit) {
    // The unit must follow the rounded value: 999.7 rounds to 1000 and becomes 1 kHz, while 999.4
    // stays 999 Hz. Trailing zeros go, so 19'996 reads 20 kHz and not 20.0 kHz.
    const std::pair<double, const char*> cases[] = {
        {50.0, "50 Hz"},     {999.4, "999 Hz"},    {999.7, "1 kHz"},       {1000.0, "1 kHz"},
        {2500.0, "2.5 kHz"}, {19'996.0, "20 kHz"}, {123'456.0, "123 kHz"}, {0.5, "0.5 Hz"},
    };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ(analysis::FormatFrequency(hz), text) << hz;
}

// ExpectVerticalFill cannot serve here, as it dereferences the extremes of the codes and an empty
// sweep has none.
TEST(Autoset, AnEmptySweepChangesNothing) {
    const AutosetResult r = AutosetOf({});
    EXPECT_EQ(r.finding, AutosetFinding::kNoSamples);
    EXPECT_FALSE(r.yBasePosition);
    EXPECT_FALSE(r.timeBasePosition);
}

// A sweep of about one period at the slowest time base still lands as near
// its aim as the slider reaches: the periods shown never exceed the sweep.
TEST(Autoset, PeriodsOnViewAreThoseTheSweepHolds) {
    // 800 pixels at 1.0 show 800 samples, eight periods of 100. At 0.025 they would show 32000, so
    // the sweep length caps the count: 6000 give 60 periods and 250 give 2.5. A period of 0 yields
    // 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(analysis::PeriodsOnView(100.0, 1.0f, 800, 6000), 8.0);
    EXPECT_DOUBLE_EQ(analysis::PeriodsOnView(100.0, 0.025f, 800, 6000), 60.0);
    EXPECT_DOUBLE_EQ(analysis::PeriodsOnView(100.0, 0.025f, 800, 250), 2.5);
    EXPECT_DOUBLE_EQ(analysis::PeriodsOnView(0.0, 1.0f, 800, 6000), 0.0);
}

} // namespace
