/*
 * Turns a sweep's samples into RMS volts per frequency bin with FFTW, finds the strongest signal
 * bin and writes the bins as CSV. ComputeSpectrum picks a transform length, takes that length's
 * PlanEntry from a short shared list, fills its input with windowed volts, executes the plan and
 * scales the output. g_plansMutex guards the list, PlannerMutex the making and destroying of
 * plans, and an entry's `use` its buffers. FindSpectrumPeak relies on the firstSignalBin stored by
 * ComputeSpectrum to pass over the lobe around DC.
 */
#include "analysis/spectrum.h"

#include "analysis/measurements.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <list>
#include <memory>
#include <mutex>
#include <numbers>

namespace analysis {
namespace {

// The names must be lower case, as ParseSpectrumWindow lowers only the text it is given. The first
// entry is also what InfoOf falls back to.
constexpr SpectrumWindowInfo kWindows[] = {
    {SpectrumWindow::kRectangular, "rectangular", "Rectangular"},
    {SpectrumWindow::kHann, "hann", "Hann"},
    {SpectrumWindow::kBlackmanHarris, "blackman-harris", "Blackman\u2013Harris"},
    {SpectrumWindow::kFlatTop, "flat-top", "Flat-top"},
};

// Cosine-sum coefficients a0 - a1 cos x + a2 cos 2x - a3 cos 3x + a4 cos 4x.
using CosineTerms = std::array<double, 5>;
CosineTerms TermsOf(SpectrumWindow window) {
    switch (window) {
    case SpectrumWindow::kRectangular:
        return {1.0, 0.0, 0.0, 0.0, 0.0};
    case SpectrumWindow::kHann:
        return {0.5, 0.5, 0.0, 0.0, 0.0};
    case SpectrumWindow::kBlackmanHarris: // four terms, sidelobes 92 dB down
        return {0.35875, 0.48829, 0.14128, 0.01168, 0.0};
    case SpectrumWindow::kFlatTop: // five terms, scalloping under 0.01 dB
        return {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
    }
    return {1.0, 0.0, 0.0, 0.0, 0.0};
}

// A cosine sum of K terms has a main lobe K bins either side of its centre.
std::size_t MainLobeHalfWidth(SpectrumWindow window) {
    // Counts the non-zero terms: 1 for rectangular, 2 for Hann, 4 for Blackman-Harris, 5 for
    // flat-top.
    const CosineTerms a = TermsOf(window);
    return static_cast<std::size_t>(
        std::count_if(a.begin(), a.end(), [](double c) { return c != 0.0; }));
}

// FFTW's planner (and plan destruction) must never run on two threads at once.
// Never destroyed: the kept plans may outlive any other static at exit.
std::mutex& PlannerMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// One length's plan with its aligned buffers, and the coefficients of the
// window last used at that length. `use` is held while the buffers are in use.
struct PlanEntry {
    explicit PlanEntry(std::size_t n)
        : length(n), input(fftw_alloc_real(n)), output(fftw_alloc_complex(n / 2 + 1)) {
        std::lock_guard planner(PlannerMutex());
        // FFTW_ESTIMATE chooses a plan without timing trial transforms, so a new length costs
        // little. The plan is tied to these two buffers.
        plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), input, output, FFTW_ESTIMATE);
    }
    ~PlanEntry() {
        {
            std::lock_guard planner(PlannerMutex());
            if (plan)
                fftw_destroy_plan(plan);
        }
        fftw_free(input);
        fftw_free(output);
    }
    PlanEntry(const PlanEntry&) = delete;
    PlanEntry& operator=(const PlanEntry&) = delete;

    // Call with `use` held: a change of window rewrites the vector that the returned reference
    // points to.
    const std::vector<double>& Coefficients(SpectrumWindow kind) {
        // windowKnown is needed because windowKind starts as rectangular while the vector is still
        // empty; the kind alone would let a first rectangular request return no coefficients.
        if (!windowKnown || windowKind != kind) {
            window.resize(length);
            for (std::size_t i = 0; i < length; ++i)
                window[i] = WindowCoefficient(kind, i, length);
            windowKind = kind;
            windowKnown = true;
        }
        return window;
    }

    std::size_t length;
    double* input;
    fftw_complex* output;
    fftw_plan plan = nullptr;
    std::vector<double> window;
    SpectrumWindow windowKind = SpectrumWindow::kRectangular;
    bool windowKnown = false;
    std::mutex use;
};

// The lengths used last, most recent first. A sweep's length rarely changes,
// but a few are kept so that switching back and forth plans nothing anew.
constexpr std::size_t kPlansKept = 4;
std::mutex g_plansMutex;
std::list<std::shared_ptr<PlanEntry>>& Plans() {
    static std::list<std::shared_ptr<PlanEntry>> plans;
    return plans;
}

// The shared pointer keeps an entry alive for its caller even if other lengths push it off the
// list meanwhile. Planning happens under g_plansMutex, so the lock order is that one first, then
// PlannerMutex.
std::shared_ptr<PlanEntry> PlanFor(std::size_t n) {
    std::lock_guard lock(g_plansMutex);
    auto& plans = Plans();
    const auto found = std::find_if(plans.begin(), plans.end(),
                                    [n](const auto& entry) { return entry->length == n; });
    if (found != plans.end()) {
        plans.splice(plans.begin(), plans, found);
        return plans.front();
    }
    plans.push_front(std::make_shared<PlanEntry>(n));
    if (plans.size() > kPlansKept)
        plans.pop_back();
    return plans.front();
}

// to_chars ignores the locale, so the decimal sign is a point and cannot be mistaken for the CSV's
// comma. It writes no terminating zero; the returned end marks the length.
char* FormatG(char* first, char* last, double value, int digits) {
    return std::to_chars(first, last, value, std::chars_format::general, digits).ptr;
}

} // namespace

std::span<const SpectrumWindowInfo> SpectrumWindows() {
    return kWindows;
}

const SpectrumWindowInfo& InfoOf(SpectrumWindow window) {
    for (const SpectrumWindowInfo& info : kWindows) {
        if (info.window == window)
            return info;
    }
    return kWindows[0];
}

std::optional<SpectrumWindow> ParseSpectrumWindow(std::string_view name) {
    for (const SpectrumWindowInfo& info : kWindows) {
        const std::string_view known = info.name;
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            return info.window;
    }
    return std::nullopt;
}

double WindowCoefficient(SpectrumWindow window, std::size_t n, std::size_t length) {
    const CosineTerms a = TermsOf(window);
    // Dividing by length, not length - 1, makes the window periodic, as the transform assumes:
    // Hann at length 4 is 0, 0.5, 1, 0.5.
    const double x = 2.0 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(length);
    return a[0] - a[1] * std::cos(x) + a[2] * std::cos(2.0 * x) - a[3] * std::cos(3.0 * x) +
           a[4] * std::cos(4.0 * x);
}

// Tries the products of 2, 3, 5 and 7 up to count, each once since every loop starts from the
// outer product. A count of 23 gives 21 (3 x 7), and 0 gives 0.
std::size_t LargestFastLength(std::size_t count) {
    std::size_t best = count > 0 ? 1 : 0;
    for (std::size_t p7 = 1; p7 <= count; p7 *= 7)
        for (std::size_t p5 = p7; p5 <= count; p5 *= 5)
            for (std::size_t p3 = p5; p3 <= count; p3 *= 3)
                for (std::size_t p2 = p3; p2 <= count; p2 *= 2)
                    best = std::max(best, p2);
    return best;
}

Spectrum ComputeSpectrum(const SpectrumInput& input) {
    Spectrum spectrum;
    const bool fractional = !input.values.empty();
    const std::size_t count = fractional ? input.values.size() : input.codes.size();
    // A fast length may be below count; the samples past the first n are then left out.
    const std::size_t n =
        input.length == SpectrumLength::kFastLength ? LargestFastLength(count) : count;
    // The negated comparison also turns away a NaN period.
    if (n < 2 || !(input.samplePeriodUs > 0.0) || !std::isfinite(input.samplePeriodUs))
        return spectrum;
    spectrum.transformLength = n;
    // The width is one over the time covered: 1000 samples of 10 us last 10 ms, so bins lie 100 Hz
    // apart.
    spectrum.binWidthHz = 1.0 / (static_cast<double>(n) * input.samplePeriodUs * 1e-6);

    std::array<double, 256> volts;
    for (unsigned code = 0; code < 256; ++code)
        volts[code] = CodeToVolts(code, input.inputCorrection);

    const std::shared_ptr<PlanEntry> entry = PlanFor(n);
    // Held until the return, because the output is read in the last loop. Declared after `entry`,
    // it unlocks before the reference is dropped, so the mutex cannot be destroyed while locked.
    std::lock_guard use(entry->use);
    const std::vector<double>& window = entry->Coefficients(input.window);
    double gain = 0.0;
    const double voltsPerCode = CodeToVolts(1, input.inputCorrection);
    for (std::size_t i = 0; i < n; ++i) {
        const double v = fractional ? input.values[i] * voltsPerCode : volts[input.codes[i]];
        entry->input[i] = v * window[i];
        // A steady level v comes out of bin 0 as v times this sum, so dividing by it undoes the
        // window's attenuation.
        gain += window[i];
    }
    fftw_execute(entry->plan);

    const std::size_t bins = n / 2 + 1;
    spectrum.rmsVolts.resize(bins);
    spectrum.firstSignalBin = MainLobeHalfWidth(input.window);
    // A sine's energy is split between bin k and bin n - k, which the real
    // transform folds away: twice the one-sided bin, over sqrt 2 for RMS.
    // DC and, for even n, the Nyquist bin have no mirror.
    const double sineScale = std::numbers::sqrt2 / gain;
    const double edgeScale = 1.0 / gain;
    for (std::size_t k = 0; k < bins; ++k) {
        const double re = entry->output[k][0];
        const double im = entry->output[k][1];
        const double magnitude = std::sqrt(re * re + im * im);
        // For n = 8 the edges are bins 0 and 4; for n = 7 only bin 0, as 2k is never odd.
        const bool edge = k == 0 || 2 * k == n;
        spectrum.rmsVolts[k] = magnitude * (edge ? edgeScale : sineScale);
    }
    return spectrum;
}

double ToDbv(double rmsVolts) {
    // Zero has no logarithm; a NaN lands here too.
    if (!(rmsVolts > 0.0))
        return kDbvFloor;
    return std::max(20.0 * std::log10(rmsVolts), kDbvFloor);
}

std::optional<SpectrumPeak> FindSpectrumPeak(const Spectrum& spectrum) {
    const std::vector<double>& bins = spectrum.rmsVolts;
    // At least 1, so DC is never the peak and the bin to the left exists.
    const std::size_t first = std::max<std::size_t>(spectrum.firstSignalBin, 1);
    if (bins.size() <= first)
        return std::nullopt;
    const auto highest =
        std::max_element(bins.begin() + static_cast<std::ptrdiff_t>(first), bins.end());
    SpectrumPeak peak;
    peak.bin = static_cast<std::size_t>(highest - bins.begin());
    peak.rmsVolts = *highest;
    double offset = 0.0;
    // The last bin has no right neighbour, so its frequency is taken uninterpolated.
    if (peak.bin + 1 < bins.size() && *highest > 0.0) {
        const double a = ToDbv(bins[peak.bin - 1]);
        const double b = ToDbv(bins[peak.bin]);
        const double c = ToDbv(bins[peak.bin + 1]);
        // The vertex of a parabola through the three dB values: -6, 0, -12 gives curvature -18 and
        // offset -0.17, towards the higher neighbour. Three equal values give 0 and are skipped.
        // The clamp matters at the first searched bin, whose left neighbour was excluded and may
        // be higher.
        const double curvature = a - 2.0 * b + c;
        if (curvature < 0.0)
            offset = std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
    }
    peak.frequencyHz = spectrum.FrequencyOf(static_cast<double>(peak.bin) + offset);
    return peak;
}

std::string SpectrumCsv(const Spectrum& spectrum, std::string_view comment) {
    std::string text;
    text.reserve(32 * spectrum.rmsVolts.size() + 64);
    if (!comment.empty()) {
        text += "# ";
        text += comment;
        text += '\n';
    }
    text += kSpectrumCsvHeader;
    text += '\n';
    // Nine digits take at most 16 characters and seven at most 14, so with comma and newline a row
    // fits in 32, the size reserved per bin above.
    char row[64];
    for (std::size_t k = 0; k < spectrum.rmsVolts.size(); ++k) {
        char* end = FormatG(row, row + sizeof row, spectrum.FrequencyOf(static_cast<double>(k)), 9);
        *end++ = ',';
        end = FormatG(end, row + sizeof row, ToDbv(spectrum.rmsVolts[k]), 7);
        *end++ = '\n';
        text.append(row, end);
    }
    return text;
}

// An entry still in use by a running ComputeSpectrum is destroyed only when that call lets go of
// it.
void ForgetSpectrumPlans() {
    std::lock_guard lock(g_plansMutex);
    Plans().clear();
}

} // namespace analysis
