#include "analysis/autoset.h"

#include "acquisition/trigger_robustness.h"
#include "analysis/measurements.h"
#include "analysis/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace analysis {
namespace {

// A swing this small (codes from lowest to highest) is a steady level with
// the converter's last bit flickering.
constexpr int kSteadySwingCodes = 2 * kHysteresisCodes;
// The spectrum's peak must carry this share of the signal's AC RMS to count
// as a period: a sine or a square keeps 0.75 or more of it in its peak (a
// Hann window between two bins included), white noise a few hundredths.
constexpr double kPeriodicShare = 0.35;
// The converter's end codes on more than this share of the samples: clipped.
constexpr double kClippedShare = 0.005;

struct Swing {
    uint8_t lowest = 0;
    uint8_t highest = 0;
    double acRmsCodes = 0.0;
    double clippedShare = 0.0;
};

Swing SwingOf(std::span<const uint8_t> codes) {
    Swing s;
    const auto [lo, hi] = std::minmax_element(codes.begin(), codes.end());
    s.lowest = *lo;
    s.highest = *hi;
    double sum = 0.0, squares = 0.0;
    std::size_t ends = 0;
    for (const uint8_t c : codes) {
        sum += c;
        squares += static_cast<double>(c) * c;
        ends += (c == 0 || c == 255) ? 1 : 0;
    }
    const auto n = static_cast<double>(codes.size());
    const double mean = sum / n;
    s.acRmsCodes = std::sqrt(std::max(0.0, squares / n - mean * mean));
    s.clippedShare = static_cast<double>(ends) / n;
    return s;
}

// The highest Y position that keeps the top code within the aimed height;
// the lowest position when even that one reaches past it.
int ChooseYBase(const SliderScale& y, uint8_t highest, int traceHeight) {
    const double top = std::max<double>(highest, 1.0);
    const double room = kAutosetTopFraction * traceHeight;
    int chosen = y.minimum;
    double chosenScale = -1.0;
    for (int p = y.minimum; p <= y.maximum; ++p) {
        const double scale = y.valueAt(p);
        if (top * scale <= room && scale > chosenScale) {
            chosen = p;
            chosenScale = scale;
        }
    }
    return chosen;
}

// The position whose view shows the number of periods nearest the aim (by
// ratio), within 2 to 5 where any position gets there.
int ChooseTimeBase(const SliderScale& t, double periodSamples, int viewWidth,
                   std::size_t sweepLength) {
    int chosen = t.minimum;
    double chosenDistance = INFINITY;
    bool chosenInRange = false;
    for (int p = t.minimum; p <= t.maximum; ++p) {
        const double periods = PeriodsOnView(periodSamples, t.valueAt(p), viewWidth, sweepLength);
        if (!(periods > 0.0))
            continue;
        const bool inRange = periods >= kAutosetPeriodsLeast && periods <= kAutosetPeriodsMost;
        const double distance = std::abs(std::log(periods / kAutosetPeriodsAim));
        if ((inRange && !chosenInRange) ||
            (inRange == chosenInRange && distance < chosenDistance)) {
            chosen = p;
            chosenDistance = distance;
            chosenInRange = inRange;
        }
    }
    return chosen;
}

// The spectrum's peak when it stands out of the rest; its frequency made
// finer by the mid-level crossings where they agree with it (a sweep of a few
// periods has wide bins).
std::optional<double> PeriodicFrequency(const AutosetInput& in, const Swing& swing) {
    SpectrumInput spectrumInput;
    spectrumInput.codes = in.codes;
    spectrumInput.samplePeriodUs = in.samplePeriodUs;
    spectrumInput.window = SpectrumWindow::kHann;
    spectrumInput.length = SpectrumLength::kFastLength;
    const Spectrum spectrum = ComputeSpectrum(spectrumInput);
    const auto peak = FindSpectrumPeak(spectrum);
    if (!peak || !(peak->frequencyHz > 0.0))
        return std::nullopt;
    const double acRmsVolts = CodeToVolts(1, 1.0) * swing.acRmsCodes;
    if (peak->rmsVolts < kPeriodicShare * acRmsVolts)
        return std::nullopt;
    const Reading crossings = MeasureSweep(in.codes, in.samplePeriodUs, 1.0).frequency;
    if (crossings.Valid() && std::abs(crossings.value / peak->frequencyHz - 1.0) < 0.25)
        return crossings.value;
    return peak->frequencyHz;
}

} // namespace

std::string FormatFrequency(double hz) {
    char text[64];
    // Three digits: a value that rounds up to 1000 Hz (999.7) is 1 kHz, not
    // "1e+03 Hz".
    if (hz >= 999.5)
        std::snprintf(text, sizeof text, "%.3g kHz", hz / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.3g Hz", hz);
    return text;
}

double PeriodsOnView(double periodSamples, float timeBase, int viewWidth, std::size_t sweepLength) {
    if (!(periodSamples > 0.0) || !(timeBase > 0.0f) || viewWidth <= 0)
        return 0.0;
    const double visible =
        std::min(static_cast<double>(viewWidth) / timeBase, static_cast<double>(sweepLength));
    return visible / periodSamples;
}

AutosetResult Autoset(const AutosetInput& in) {
    AutosetResult result;
    if (in.codes.empty() || in.traceHeight <= 0 || !in.yBase.valueAt) {
        result.message = "Autoset: nothing on view to set the scales by.";
        return result;
    }
    const Swing swing = SwingOf(in.codes);
    result.clipped = swing.clippedShare > kClippedShare;
    result.yBasePosition = ChooseYBase(in.yBase, swing.highest, in.traceHeight);
    const float yScale = in.yBase.valueAt(*result.yBasePosition);

    std::optional<double> frequency;
    if (swing.highest - swing.lowest <= kSteadySwingCodes)
        result.finding = AutosetFinding::kSteady;
    else if (in.samplePeriodUs > 0.0 && in.timeBase.valueAt && in.viewWidth > 0 &&
             (frequency = PeriodicFrequency(in, swing)))
        result.finding = AutosetFinding::kPeriodic;
    else
        result.finding = AutosetFinding::kNoise;

    if (result.finding == AutosetFinding::kPeriodic) {
        result.frequencyHz = *frequency;
        const double periodSamples = 1e6 / (*frequency * in.samplePeriodUs);
        result.timeBasePosition =
            ChooseTimeBase(in.timeBase, periodSamples, in.viewWidth, in.codes.size());
        if (in.triggerApplies) {
            result.triggerLevel = MidRangeTriggerLevel(in.codes, yScale);
            result.message =
                "Autoset: " + FormatFrequency(*frequency) + ", time base, Y base and trigger set.";
        } else {
            result.message = "Autoset: " + FormatFrequency(*frequency) +
                             ", time base and Y base set; the trigger does not apply to the "
                             "roll or a recording and was left as it was.";
        }
    } else if (result.finding == AutosetFinding::kSteady) {
        result.message = "Autoset: a steady (DC) level, no period to set the time base by; "
                         "only the vertical scale changed.";
    } else {
        result.message = "Autoset: no periodic signal found (noise?); "
                         "only the vertical scale changed.";
    }
    if (result.clipped)
        result.message += " The signal reaches the converter's limits: it may be clipped.";
    return result;
}

} // namespace analysis
