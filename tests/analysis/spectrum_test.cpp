#include "analysis/spectrum.h"

#include "analysis/measurements.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using analysis::ComputeSpectrum;
using analysis::Spectrum;
using analysis::SpectrumInput;
using analysis::SpectrumWindow;
using analysis::ToDbv;

constexpr double kVoltsPerCode = 5.0 / 256.0;

// Converter codes of offset + amplitude x sin(2 pi f t), rounded as the
// converter would, with the given sample period.
std::vector<uint8_t> SineCodes(std::size_t count, double frequencyHz, double amplitudeCodes,
                               double offsetCodes, double periodUs, double phase = 0.3) {
    std::vector<uint8_t> codes(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) * periodUs * 1e-6;
        const double code =
            offsetCodes +
            amplitudeCodes * std::sin(2.0 * std::numbers::pi * frequencyHz * t + phase);
        codes[i] = static_cast<uint8_t>(std::lround(std::clamp(code, 0.0, 255.0)));
    }
    return codes;
}

double MeanVolts(const std::vector<uint8_t>& codes) {
    double sum = 0.0;
    for (uint8_t c : codes)
        sum += analysis::CodeToVolts(c, 1.0);
    return sum / static_cast<double>(codes.size());
}

std::size_t NearestBin(const Spectrum& s, double frequencyHz) {
    return static_cast<std::size_t>(std::lround(frequencyHz / s.binWidthHz));
}

// A sine lands between two bins anywhere from the centre to the edge; with
// the flat-top window the bin nearest its frequency still reads A/sqrt 2 RMS.
TEST(Spectrum, FlatTopReadsTheSineRmsBetweenBins) {
    constexpr double kAmplitudeCodes = 100.0;
    const double expectedDbv = ToDbv(kAmplitudeCodes * kVoltsPerCode / std::numbers::sqrt2);
    // 6000 samples of 10 µs: bins of 16.67 Hz. Offsets from a bin centre 0 .. 0.5.
    for (double offset : {0.0, 0.13, 0.25, 0.37, 0.5}) {
        const double frequency = (60.0 + offset) * (1.0 / 0.06);
        const auto codes = SineCodes(6000, frequency, kAmplitudeCodes, 128.0, 10.0);
        const Spectrum s = ComputeSpectrum({codes, 10.0, 1.0, SpectrumWindow::kFlatTop});
        ASSERT_EQ(s.rmsVolts.size(), 3001u);
        const std::size_t bin = NearestBin(s, frequency);
        EXPECT_NEAR(ToDbv(s.rmsVolts[bin]), expectedDbv, 0.1) << "offset " << offset;
        // The window weighs the part period at the ends down: bin 0 reads the
        // signal's mean level, not the record's plain average.
        EXPECT_NEAR(s.rmsVolts[0], 128.0 * kVoltsPerCode, 0.002) << "offset " << offset;
        const auto peak = analysis::FindSpectrumPeak(s);
        ASSERT_TRUE(peak);
        EXPECT_NEAR(ToDbv(peak->rmsVolts), expectedDbv, 0.1) << "offset " << offset;
    }
}

// On a bin centre every window reads the sine and the mean exactly (up to
// the converter's rounding), and the peak lies at the sine's frequency.
TEST(Spectrum, EveryWindowScalesAndPlacesABinCentredSine) {
    constexpr double kPeriodUs = 25.0;   // 40 kHz sampling
    constexpr std::size_t kCount = 4000; // bins of 10 Hz
    constexpr double kFrequency = 1230.0;
    const auto codes = SineCodes(kCount, kFrequency, 80.0, 120.0, kPeriodUs);
    const double expected = 80.0 * kVoltsPerCode / std::numbers::sqrt2;
    for (const analysis::SpectrumWindowInfo& info : analysis::SpectrumWindows()) {
        const Spectrum s = ComputeSpectrum({codes, kPeriodUs, 1.0, info.window});
        EXPECT_DOUBLE_EQ(s.binWidthHz, 10.0) << info.name;
        EXPECT_NEAR(ToDbv(s.rmsVolts[123]), ToDbv(expected), 0.02) << info.name;
        EXPECT_NEAR(s.rmsVolts[0], MeanVolts(codes), 0.002) << info.name;
        const auto peak = analysis::FindSpectrumPeak(s);
        ASSERT_TRUE(peak) << info.name;
        EXPECT_EQ(peak->bin, 123u) << info.name;
        EXPECT_NEAR(peak->frequencyHz, kFrequency, 0.5) << info.name;
    }
}

// Between bins the peak's frequency comes from interpolation, within a small
// part of a bin, and the axis follows the sample period.
TEST(Spectrum, PeakFrequencyIsInterpolatedBetweenBins) {
    for (double periodUs : {1.0, 7.5, 40.0}) {
        const double binWidth = 1.0 / (3000 * periodUs * 1e-6);
        const double frequency = 41.3 * binWidth;
        const auto codes = SineCodes(3000, frequency, 90.0, 128.0, periodUs);
        const Spectrum s = ComputeSpectrum({codes, periodUs, 1.0, SpectrumWindow::kHann});
        const auto peak = analysis::FindSpectrumPeak(s);
        ASSERT_TRUE(peak);
        EXPECT_EQ(peak->bin, 41u);
        EXPECT_NEAR(peak->frequencyHz, frequency, 0.05 * binWidth) << periodUs;
    }
}

TEST(Spectrum, InputCorrectionScalesTheVolts) {
    const auto codes = SineCodes(2048, 1000.0, 64.0, 128.0, 7.8125);
    const Spectrum plain = ComputeSpectrum({codes, 7.8125, 1.0, SpectrumWindow::kHann});
    const Spectrum tenfold = ComputeSpectrum({codes, 7.8125, 10.0, SpectrumWindow::kHann});
    EXPECT_NEAR(ToDbv(tenfold.rmsVolts[16]) - ToDbv(plain.rmsVolts[16]), 20.0, 1e-9);
}

// A processed sweep's fractional codes are transformed as they are: a sine
// of a quarter code, which rounding to codes would flatten to one code,
// reads its amplitude, and the mean keeps its fraction.
TEST(Spectrum, FractionalValuesAreTransformedInsteadOfTheirCodes) {
    constexpr std::size_t kCount = 2048;
    constexpr double kPeriodUs = 7.8125; // 1 kHz falls in bin 16
    std::vector<float> values(kCount);
    for (std::size_t i = 0; i < kCount; ++i)
        values[i] = static_cast<float>(
            128.1 + 0.25 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 128.0));
    const std::vector<uint8_t> rounded(kCount, 128);
    SpectrumInput input{rounded, kPeriodUs, 1.0, SpectrumWindow::kFlatTop};
    input.values = values;
    const Spectrum s = ComputeSpectrum(input);
    ASSERT_EQ(s.transformLength, kCount);
    EXPECT_NEAR(s.rmsVolts[0], 128.1 * kVoltsPerCode, 1e-6);
    EXPECT_NEAR(s.rmsVolts[16], 0.25 * kVoltsPerCode / std::numbers::sqrt2, 1e-6);
    const auto peak = analysis::FindSpectrumPeak(s);
    ASSERT_TRUE(peak);
    EXPECT_EQ(peak->bin, 16u);
}

// Odd lengths (no Nyquist bin) and lengths with a large prime factor are
// transformed whole; the fast-length choice cuts to a 7-smooth length.
TEST(Spectrum, LengthsAreTransformedWholeOrCutToAFastLength) {
    const auto codes = SineCodes(1009, 2000.0, 50.0, 128.0, 10.0);
    const Spectrum whole = ComputeSpectrum({codes, 10.0, 1.0, SpectrumWindow::kHann});
    EXPECT_EQ(whole.transformLength, 1009u);
    EXPECT_EQ(whole.rmsVolts.size(), 505u);
    SpectrumInput fast{codes, 10.0, 1.0, SpectrumWindow::kHann,
                       analysis::SpectrumLength::kFastLength};
    const Spectrum cut = ComputeSpectrum(fast);
    EXPECT_EQ(cut.transformLength, 1008u);
    EXPECT_EQ(cut.rmsVolts.size(), 505u);

    struct Case {
        std::size_t count;
        std::size_t fast;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{11, 10}, Case{6000, 6000}, Case{1009, 1008},
                         Case{1'000'000, 1'000'000}, Case{999'999, 995'328}}) {
        EXPECT_EQ(analysis::LargestFastLength(c.count), c.fast) << c.count;
    }
}

TEST(Spectrum, NothingToTransformGivesNoBins) {
    const std::vector<uint8_t> one{100};
    const std::vector<uint8_t> some(100, 100);
    EXPECT_TRUE(ComputeSpectrum({{}, 10.0, 1.0}).rmsVolts.empty());
    EXPECT_TRUE(ComputeSpectrum({one, 10.0, 1.0}).rmsVolts.empty());
    EXPECT_TRUE(ComputeSpectrum({some, 0.0, 1.0}).rmsVolts.empty());
    EXPECT_TRUE(ComputeSpectrum({some, std::nan(""), 1.0}).rmsVolts.empty());
    EXPECT_FALSE(analysis::FindSpectrumPeak(Spectrum{}));
    // A flat sweep: the peak search still answers, at a level far below.
    const Spectrum flat = ComputeSpectrum({some, 10.0, 1.0});
    ASSERT_EQ(flat.rmsVolts.size(), 51u);
    EXPECT_NEAR(flat.rmsVolts[0], analysis::CodeToVolts(100, 1.0), 1e-12);
    EXPECT_LT(ToDbv(analysis::FindSpectrumPeak(flat)->rmsVolts), -200.0);
    EXPECT_EQ(ToDbv(0.0), analysis::kDbvFloor);
}

TEST(Spectrum, WindowNamesRoundTrip) {
    for (const analysis::SpectrumWindowInfo& info : analysis::SpectrumWindows())
        EXPECT_EQ(analysis::ParseSpectrumWindow(info.name), info.window) << info.name;
    EXPECT_EQ(analysis::ParseSpectrumWindow("HANN"), SpectrumWindow::kHann);
    EXPECT_FALSE(analysis::ParseSpectrumWindow("hanning"));
    EXPECT_FALSE(analysis::ParseSpectrumWindow(""));
}

// Two threads asking for spectra of different lengths at once (the window and
// a one-shot run) each get the result a lone call gives.
TEST(Spectrum, ConcurrentCallsAgreeWithALoneCall) {
    const auto a = SineCodes(6000, 1000.0, 100.0, 128.0, 10.0);
    const auto b = SineCodes(5000, 3000.0, 60.0, 128.0, 10.0);
    analysis::ForgetSpectrumPlans();
    const Spectrum aloneA = ComputeSpectrum({a, 10.0, 1.0, SpectrumWindow::kBlackmanHarris});
    const Spectrum aloneB = ComputeSpectrum({b, 10.0, 1.0, SpectrumWindow::kFlatTop});
    analysis::ForgetSpectrumPlans();
    bool sameA = true;
    bool sameB = true;
    std::thread first([&] {
        for (int i = 0; i < 20; ++i)
            sameA &= ComputeSpectrum({a, 10.0, 1.0, SpectrumWindow::kBlackmanHarris}).rmsVolts ==
                     aloneA.rmsVolts;
    });
    std::thread second([&] {
        for (int i = 0; i < 20; ++i) {
            // Every few calls a length no one has used: plans are made meanwhile.
            if (i % 5 == 0)
                ComputeSpectrum(
                    {std::span(b).first(4000 + static_cast<std::size_t>(i)), 10.0, 1.0});
            sameB &= ComputeSpectrum({b, 10.0, 1.0, SpectrumWindow::kFlatTop}).rmsVolts ==
                     aloneB.rmsVolts;
        }
    });
    first.join();
    second.join();
    EXPECT_TRUE(sameA);
    EXPECT_TRUE(sameB);
}

// The CSV keeps a dot for the decimal point in a comma locale.
TEST(Spectrum, CsvHasItsHeaderAndLocaleIndependentNumbers) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name))
            break;
    }
    Spectrum s;
    s.transformLength = 4;
    s.binWidthHz = 2500.5;
    s.rmsVolts = {1.0, 0.5, 0.0};
    const std::string csv = analysis::SpectrumCsv(s);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(csv, "Frequency (Hz),Magnitude (dBV)\n"
                   "0,0\n"
                   "2500.5,-6.0206\n"
                   "5001,-240\n");
    EXPECT_EQ(analysis::SpectrumCsv(s, "Demo signal").rfind("# Demo signal\nFrequency", 0), 0u);
}

} // namespace
