#pragma once
// Autoset: from one sweep, the slider positions and the trigger that show it
// well. The strongest periodic component (the spectrum's peak, when it stands
// out of the rest of the signal) sets the time base so that 2 to 5 periods
// fill the view; the highest code sets the Y base so that the signal reaches
// about 90 % of the height above the baseline (a full swing then fills about
// 80 %) and never past it; the software trigger goes to the middle of the
// swing, rising. A steady level or plain noise has no period: only the
// vertical scale changes, and the result says why. The input correction is
// left alone: it states the divider in front of the converter (what the
// volts are), not how the trace is drawn; a signal at the converter's end
// codes is reported as possibly clipped instead.
//
// The positions are the sliders' own: every position of each range is tried
// through the slider's own scale function, so whatever the sliders can reach
// is what autoset chooses from.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace analysis {

// A slider: its range and the scale a position gives (pixels per sample for
// the time base, pixels per converter code for the Y base).
struct SliderScale {
    int minimum = 1;
    int maximum = 1;
    float (*valueAt)(int position) = nullptr;
};

struct AutosetInput {
    std::span<const uint8_t> codes; // the sweep on view
    double samplePeriodUs = 0.0;    // microseconds per sample
    int viewWidth = 0;              // pixels across
    int traceHeight = 0;            // pixels from the baseline to the top of the view
    SliderScale timeBase;
    SliderScale yBase;
    // False for samples no trigger lines up (the roll, a recording): the
    // trigger is then left as it is, and the message says why.
    bool triggerApplies = true;
};

enum class AutosetFinding {
    kPeriodic,  // a period was found: every setting changed
    kSteady,    // a steady (DC) level: vertical only
    kNoise,     // no component stands out: vertical only
    kNoSamples, // nothing to look at: nothing changes
};

// The share of the height the highest code is put at.
inline constexpr double kAutosetTopFraction = 0.9;
// Periods on view: the aim, and the range any choice must land in.
inline constexpr double kAutosetPeriodsAim = 3.0;
inline constexpr double kAutosetPeriodsLeast = 2.0;
inline constexpr double kAutosetPeriodsMost = 5.0;

struct AutosetResult {
    AutosetFinding finding = AutosetFinding::kNoSamples;
    double frequencyHz = 0.0;            // kPeriodic only
    std::optional<int> timeBasePosition; // kPeriodic only
    std::optional<int> yBasePosition;    // unless kNoSamples
    std::optional<int32_t> triggerLevel; // pixels above the baseline, kPeriodic with a trigger
    bool clipped = false;                // the converter's end codes are reached
    std::string message;                 // what was done, for the status line
};

AutosetResult Autoset(const AutosetInput& input);

// A frequency as the message says it, to three digits: "2.5 kHz", "50 Hz".
std::string FormatFrequency(double hz);

// The periods a view of the given width shows at timeBase pixels per sample:
// no more than the sweep holds.
double PeriodsOnView(double periodSamples, float timeBase, int viewWidth, std::size_t sweepLength);

} // namespace analysis
