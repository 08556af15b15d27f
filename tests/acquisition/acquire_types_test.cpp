// Average, high resolution and peak detect on the simulated converter's
// virtual clock, against a noisy sine and a one-conversion glitch.
#include "acquisition/acquire_mode.h"
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/sweep.h"
#include "platform/event.h"
#include "support/test_signals.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

using testsignals::NoisySine;
using testsignals::OneConversionGlitch;
using testsignals::TestConverter;

// Three bus cycles per conversion at one wait cycle.
constexpr int64_t kConversionNs = 3000;

struct SineFit {
    double residual;  // RMS distance from the fitted sine
    double amplitude; // of the fitted sine
};

// The best sine of the given period (in samples), fitted by least squares
// over samples from..to - 1.
SineFit FitSine(const std::vector<double>& values, double period, std::size_t from,
                std::size_t to) {
    // Normal equations of a sin + b cos + c.
    double m[3][4] = {};
    for (std::size_t i = from; i < to; ++i) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / period;
        const double row[3] = {std::sin(angle), std::cos(angle), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += row[r] * row[c];
            m[r][3] += row[r] * values[i];
        }
    }
    for (int p = 0; p < 3; ++p) // Gauss-Jordan; the matrix is well conditioned
        for (int r = 0; r < 3; ++r) {
            if (r == p)
                continue;
            const double f = m[r][p] / m[p][p];
            for (int c = 0; c < 4; ++c)
                m[r][c] -= f * m[p][c];
        }
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / period;
        const double d = values[i] - (a * std::sin(angle) + b * std::cos(angle) + c);
        sum += d * d;
    }
    return {std::sqrt(sum / static_cast<double>(to - from)), std::hypot(a, b)};
}

double SineResidual(const std::vector<double>& values, double period, std::size_t from,
                    std::size_t to) {
    return FitSine(values, period, from, to).residual;
}

class AcquireTypes : public testing::Test {
  protected:
    // A sine of the given period in conversions, 60 codes around 128, with
    // Gaussian noise of 2 codes RMS.
    void UseNoisySine(int64_t periodConversions) {
        m_converter = TestConverter::With(
            std::make_unique<NoisySine>(128.0, 60.0, periodConversions * kConversionNs, 2.0, 11));
        SetPortBackend(m_converter.port.get());
    }
    ~AcquireTypes() override { SetPortBackend(m_pPrevious); }

    static SweepSettings Triggered(uint32_t N) {
        SweepSettings settings;
        settings.nTriggerMode = 1;
        settings.nTriggerSlope = 1;
        settings.nTriggerLevel = 128;
        settings.nSampleCount = N;
        settings.nWaitCycles = 1;
        return settings;
    }
    std::vector<uint8_t> Sweep(uint32_t N) {
        std::vector<uint8_t> codes(N + 8, 0);
        EXPECT_TRUE(SearchAndCapture(codes.data(), Triggered(N), m_stop));
        codes.resize(N);
        return codes;
    }

    platform::PortBackend* m_pPrevious = GetPortBackend();
    TestConverter m_converter;
    platform::EventHandle m_hStop = platform::CreateEventObject(false, false);
    StopPoll m_stop{m_hStop};
};

} // namespace

TEST(AcquireModeText, ParsesAndNamesEachType) {
    EXPECT_EQ(ParseAcquireMode("normal"), (AcquireMode{}));
    EXPECT_EQ(ParseAcquireMode("average:64"), (AcquireMode{AcquireType::kAverage, 64}));
    EXPECT_EQ(ParseAcquireMode("hires:16"), (AcquireMode{AcquireType::kHighRes, 16}));
    EXPECT_EQ(ParseAcquireMode("peak"), (AcquireMode{AcquireType::kPeak, 16}));
    EXPECT_EQ(ParseAcquireMode("peak:4"), (AcquireMode{AcquireType::kPeak, 4}));
    for (const char* bad : {"average", "average:1", "average:257", "hires:65", "hires:1", "hires:x",
                            "normal:2", "median", ""}) {
        std::string why;
        EXPECT_FALSE(ParseAcquireMode(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    for (const AcquireMode mode :
         {AcquireMode{}, AcquireMode{AcquireType::kAverage, 8},
          AcquireMode{AcquireType::kHighRes, 2}, AcquireMode{AcquireType::kPeak, 64}})
        EXPECT_EQ(ParseAcquireMode(AcquireModeText(mode)), mode);
}

// 64 sweeps, each lined up on its own crossing: the noise falls to about an
// eighth of one sweep's.
TEST_F(AcquireTypes, AveragingSixtyFourSweepsCutsTheNoise) {
    constexpr uint32_t N = 2000;
    constexpr double period = 400.0;
    UseNoisySine(400);
    const std::vector<uint8_t> normal = Sweep(N);
    const double normalResidual =
        SineResidual(std::vector<double>(normal.begin(), normal.end()), period, 0, N);
    SweepAverager averager;
    for (int k = 0; k < 64; ++k) {
        const std::vector<uint8_t> sweep = Sweep(N);
        averager.Add(sweep, FindAlignmentCrossing(sweep, 128.0, true, 4.0), 64);
    }
    EXPECT_EQ(averager.Sweeps(), 64u);
    const std::span<const float> average = averager.Average();
    const double averagedResidual =
        SineResidual(std::vector<double>(average.begin(), average.end()), period, 100, N - 100);
    RecordProperty("normal_residual", std::to_string(normalResidual));
    RecordProperty("average_residual", std::to_string(averagedResidual));
    EXPECT_LE(averagedResidual, 0.2 * normalResidual)
        << "normal " << normalResidual << ", averaged " << averagedResidual;
    EXPECT_NEAR(FitSine(std::vector<double>(average.begin(), average.end()), period, 100, N - 100)
                    .amplitude,
                60.0, 1.5)
        << "lined up, the sweeps keep their amplitude";
}

// Without the alignment the sweeps smear: the amplitude falls.
TEST_F(AcquireTypes, AveragingWithoutAlignmentSmears) {
    constexpr uint32_t N = 2000;
    UseNoisySine(400);
    SweepAverager averager;
    for (int k = 0; k < 64; ++k) {
        std::vector<uint8_t> sweep = Sweep(N + 37 * (k % 5));
        sweep.erase(sweep.begin(), sweep.begin() + 37 * (k % 5)); // a different phase each time
        averager.Add(sweep, 0u, 64);
    }
    const std::span<const float> average = averager.Average();
    EXPECT_LT(
        FitSine(std::vector<double>(average.begin(), average.end()), 400.0, 100, N - 100).amplitude,
        54.0);
}

// 16 conversions per stored sample: the noise falls to about a quarter, and
// the values lie between the codes.
TEST_F(AcquireTypes, HighResolutionSixteenCutsTheNoiseOffTheCodeGrid) {
    constexpr uint32_t N = 1000;
    constexpr uint32_t k = 16;
    UseNoisySine(200 * k); // 200 stored samples per period
    const std::vector<uint8_t> normalSweep = Sweep(N * k);
    std::vector<double> normal;
    for (uint32_t i = 0; i < N * k; ++i)
        normal.push_back(normalSweep[i]);
    const double normalResidual = SineResidual(normal, 200.0 * k, 0, N * k);
    std::vector<uint8_t> codes(N);
    std::vector<float> wide(N);
    SettleStrobe(1);
    ASSERT_TRUE(ReadHighResolution(codes.data(), wide.data(), N, k, 1, m_stop));
    const double hiresResidual =
        SineResidual(std::vector<double>(wide.begin(), wide.end()), 200.0, 0, N);
    RecordProperty("hires_residual", std::to_string(hiresResidual));
    EXPECT_LE(hiresResidual, 0.35 * normalResidual)
        << "normal " << normalResidual << ", high resolution " << hiresResidual;
    const auto offGrid =
        std::count_if(wide.begin(), wide.end(), [](float v) { return v != std::floor(v); });
    EXPECT_GT(offGrid, static_cast<long>(N / 2));
    for (uint32_t i = 0; i < N; ++i)
        ASSERT_EQ(codes[i], static_cast<uint8_t>(std::lround(wide[i]))) << i;
}

// One conversion of 250 in a steady 40, at every factor: some stored pair
// holds it, while the byte of the same sample (their middle) would not tell.
class PeakDetect : public AcquireTypes, public testing::WithParamInterface<uint32_t> {};

TEST_P(PeakDetect, CatchesAOneConversionGlitch) {
    const uint32_t k = GetParam();
    constexpr uint32_t N = 500;
    const std::size_t glitchAt = 1 + 137 * k / 3; // anywhere inside an interval
    m_converter = TestConverter::With(std::make_unique<OneConversionGlitch>(40.0, 250.0, glitchAt));
    SetPortBackend(m_converter.port.get());
    std::vector<uint8_t> codes(N);
    std::vector<float> pairs(2 * N);
    SettleStrobe(1); // the first strobe then starts a conversion
    ASSERT_TRUE(ReadPeaks(codes.data(), pairs.data(), N, k, 1, m_stop));
    const std::size_t sample = glitchAt / k;
    EXPECT_EQ(pairs[2 * sample], 40.0f);
    EXPECT_EQ(pairs[2 * sample + 1], 250.0f);
    for (std::size_t i = 0; i < N; ++i) {
        if (i != sample) {
            ASSERT_EQ(pairs[2 * i + 1], 40.0f) << i;
            ASSERT_EQ(pairs[2 * i], 40.0f) << i;
        }
    }
    EXPECT_EQ(codes[sample], 145);
}

INSTANTIATE_TEST_SUITE_P(Factors, PeakDetect, testing::Values(2u, 3u, 16u, 64u));

// The capture thread's sweep publishes what each type makes, with the time
// axis of the conversions behind each sample; Normal stays 8-bit.
struct PublishedCase {
    AcquireType type;
    uint32_t count;
    WideSamples wide;
    float period; // µs per stored sample, at 3 µs per conversion
};

class PublishedSweep : public AcquireTypes, public testing::WithParamInterface<PublishedCase> {};

TEST_P(PublishedSweep, CarriesItsWideSamplesAndPeriod) {
    const PublishedCase& c = GetParam();
    UseNoisySine(400);
    CScopeDoc doc;
    doc.m_nTriggerMode = 0;
    doc.m_nSampleCount = 500;
    doc.m_fSamplePeriod = 3.0f;
    doc.m_nAcquireType = static_cast<int32_t>(c.type);
    doc.m_nAverageCount = c.count;
    doc.m_nResolutionFactor = c.count;
    if (c.type == AcquireType::kAverage) {
        doc.m_nTriggerMode = 1;
        doc.m_nTriggerLevel = 128;
    }
    ASSERT_EQ(RunSweep(doc), SweepEnd::kCompleted);
    const auto samples = doc.m_Samples.Lock();
    EXPECT_EQ(samples.description().wide, c.wide);
    EXPECT_EQ(samples.description().bits, c.wide == WideSamples::kNone ? 8 : 16);
    EXPECT_FLOAT_EQ(samples.samplePeriod(), c.period);
    if (c.wide == WideSamples::kValues) {
        for (uint32_t i = 0; i < 500; ++i)
            ASSERT_EQ(samples[i], static_cast<uint8_t>(std::lround(samples.wide()[i]))) << i;
    }
    if (c.wide == WideSamples::kPairs) {
        for (uint32_t i = 0; i < 500; ++i)
            ASSERT_LE(samples.wide()[2 * i], samples.wide()[2 * i + 1]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, PublishedSweep,
    testing::Values(PublishedCase{AcquireType::kNormal, 1, WideSamples::kNone, 3.0f},
                    PublishedCase{AcquireType::kAverage, 8, WideSamples::kValues, 3.0f},
                    PublishedCase{AcquireType::kHighRes, 4, WideSamples::kValues, 12.0f},
                    PublishedCase{AcquireType::kPeak, 16, WideSamples::kPairs, 48.0f}));

// Any change of a setting that shapes the sweep starts the average afresh.
TEST_F(AcquireTypes, AChangedSettingResetsTheAverage) {
    UseNoisySine(400);
    SweepAverager averager;
    SweepSettings averagedWith;
    SweepSettings settings = Triggered(1000);
    settings.acquire = {AcquireType::kAverage, 16};
    std::vector<uint8_t> dest(1000);
    std::vector<float> wide(1000);
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(SearchAndCapture(dest.data(), settings, m_stop));
        EXPECT_EQ(AverageSweep(averager, averagedWith, settings, dest.data(), wide.data()),
                  WideSamples::kValues);
    }
    EXPECT_EQ(averager.Sweeps(), 3u);
    settings.nTriggerLevel = 120;
    ASSERT_TRUE(SearchAndCapture(dest.data(), settings, m_stop));
    AverageSweep(averager, averagedWith, settings, dest.data(), wide.data());
    EXPECT_EQ(averager.Sweeps(), 1u);
    settings.acquire.count = 32;
    AverageSweep(averager, averagedWith, settings, dest.data(), wide.data());
    EXPECT_EQ(averager.Sweeps(), 1u);
}

// The average is a strict window: once N sweeps have come, each sample is
// the plain mean of the N latest that reach it, shifted onto the first
// sweep's crossing, whatever came before them. Checked against that mean
// taken directly, over sweeps of random codes and crossings.
TEST(SweepAveragerWindow, IsThePlainMeanOfTheLatestSweeps) {
    constexpr std::size_t kLength = 64;
    constexpr uint32_t kWindow = 4;
    uint32_t state = 2024;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 16;
    };
    std::vector<std::vector<uint8_t>> sweeps;
    std::vector<int64_t> shifts;
    SweepAverager averager;
    for (int k = 0; k < 11; ++k) {
        std::vector<uint8_t> sweep(kLength);
        for (uint8_t& code : sweep)
            code = static_cast<uint8_t>(next());
        const uint32_t crossing = 20 + next() % 9;
        ASSERT_TRUE(averager.Add(sweep, crossing, kWindow));
        sweeps.push_back(sweep);
        shifts.push_back(static_cast<int64_t>(crossing));
        const std::size_t first = sweeps.size() > kWindow ? sweeps.size() - kWindow : 0;
        for (std::size_t i = 0; i < kLength; ++i) {
            double sum = 0.0;
            int count = 0;
            for (std::size_t s = first; s < sweeps.size(); ++s) {
                const int64_t at = static_cast<int64_t>(i) + shifts[s] - shifts[0];
                if (at >= 0 && at < static_cast<int64_t>(kLength)) {
                    sum += sweeps[s][static_cast<std::size_t>(at)];
                    ++count;
                }
            }
            const double expected = count ? sum / count : 0.0;
            ASSERT_NEAR(averager.Average()[i], expected, 1e-4) << "sweep " << k << " sample " << i;
        }
        EXPECT_EQ(averager.InWindow(), std::min<uint32_t>(k + 1, kWindow));
    }
    EXPECT_EQ(averager.Sweeps(), 11u);
}

// A step in the input is fully through the average after N sweeps, not
// fading in as an exponential average would.
TEST(SweepAveragerWindow, AStepIsThroughAfterNSweeps) {
    SweepAverager averager;
    const std::vector<uint8_t> low(100, 0), high(100, 100);
    for (int k = 0; k < 8; ++k)
        averager.Add(low, 50u, 4);
    const float expected[] = {25.0f, 50.0f, 75.0f, 100.0f, 100.0f};
    for (const float value : expected) {
        averager.Add(high, 50u, 4);
        EXPECT_FLOAT_EQ(averager.Average()[10], value);
    }
    EXPECT_FALSE(averager.Add(high, std::nullopt, 4));
    EXPECT_FLOAT_EQ(averager.Average()[10], 100.0f);
}
