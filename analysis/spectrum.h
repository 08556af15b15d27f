#pragma once
// The magnitude spectrum of a sweep: a real-input FFT (FFTW3) of the windowed
// voltages, scaled so that a sine of amplitude A reads A/sqrt(2) V RMS in the
// bin of its frequency and bin 0 reads the mean. The scaling divides by the
// window's coherent gain (the sum of its coefficients), so it holds for every
// window; the flat-top window keeps a sine between two bins within a few
// hundredths of a dB, the others trade that for a narrower peak.
//
// FFTW's plans are made once per length and kept (the planner is not
// thread-safe, so plans are made under one lock); the window's coefficients
// are kept with the plan of their length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

enum class SpectrumWindow { kRectangular, kHann, kBlackmanHarris, kFlatTop };

// The windows in menu order, with the name the command line takes and the
// one shown to the user.
struct SpectrumWindowInfo {
    SpectrumWindow window;
    const char* name;  // "hann"
    const char* label; // "Hann"
};
std::span<const SpectrumWindowInfo> SpectrumWindows();
const SpectrumWindowInfo& InfoOf(SpectrumWindow window);
// The window for a command-line name (case ignored); nothing when unknown.
std::optional<SpectrumWindow> ParseSpectrumWindow(std::string_view name);
// The window's coefficient at sample n of length (periodic: the one after the
// last would equal the first, as suits a DFT).
double WindowCoefficient(SpectrumWindow window, std::size_t n, std::size_t length);

// How many samples are transformed: all of the sweep, or the largest length
// at or under it whose prime factors are all 2, 3, 5 or 7 (FFTW's fastest).
enum class SpectrumLength { kWholeSweep, kFastLength };
std::size_t LargestFastLength(std::size_t count);

struct Spectrum {
    std::size_t transformLength = 0; // samples transformed (the first ones of the sweep)
    double binWidthHz = 0.0;         // bin k lies at k x binWidthHz
    std::vector<double> rmsVolts;    // transformLength / 2 + 1 bins; bin 0 the mean
    // Bins below this are within the window's main lobe around DC: the mean
    // spreads into them, so no peak of the signal is looked for there.
    std::size_t firstSignalBin = 1;

    double FrequencyOf(double bin) const { return bin * binWidthHz; }
};

struct SpectrumInput {
    std::span<const uint8_t> codes;
    double samplePeriodUs = 1.0; // microseconds per sample
    double inputCorrection = 1.0;
    SpectrumWindow window = SpectrumWindow::kHann;
    SpectrumLength length = SpectrumLength::kWholeSweep;
    // A processed sweep's fractional codes (an average, high resolution,
    // the middle of peak detect's pairs): transformed instead of codes when
    // given, so the extra bits lower the noise floor.
    std::span<const float> values = {};
};

// An empty spectrum (no bins) for fewer than two samples or a sample period
// that is not positive.
Spectrum ComputeSpectrum(const SpectrumInput& input);

// The level in dB relative to 1 V RMS; zero reads as a floor far below the
// converter's noise rather than minus infinity.
inline constexpr double kDbvFloor = -240.0;
double ToDbv(double rmsVolts);

// The highest bin past the main lobe around DC, its frequency interpolated between the bins
// either side (a parabola through the three levels in dB), and the bin's
// level (the flat-top window keeps it true between bins).
struct SpectrumPeak {
    std::size_t bin = 0;
    double frequencyHz = 0.0;
    double rmsVolts = 0.0;
};
std::optional<SpectrumPeak> FindSpectrumPeak(const Spectrum& spectrum);

// The spectrum as CSV: "Frequency (Hz),Magnitude (dBV)" and one row per bin,
// numbers written the same in every locale. comment, when not empty, goes
// above the header as a "# ..." line.
inline constexpr std::string_view kSpectrumCsvHeader = "Frequency (Hz),Magnitude (dBV)";
std::string SpectrumCsv(const Spectrum& spectrum, std::string_view comment = {});

// Drops every kept plan (for a program that is done with spectra).
void ForgetSpectrumPlans();

} // namespace analysis
