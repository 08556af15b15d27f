#pragma once
// Automatic measurements of one sweep: levels (minimum, maximum,
// peak-to-peak, mean, RMS) and timing (frequency, period, duty cycle, the
// number of whole periods used). Plain functions over the converter codes, the
// sample period and the input correction.
//
// Timing comes from the crossings of the level halfway between minimum and
// maximum. A crossing counts only once the signal has moved a few codes past
// that level (hysteresis), so noise around it makes no extra edges; its time is
// interpolated between the two samples on either side of the mid-level.
// Frequency, period and duty are averages over the whole periods whose length
// lies near the median, so a period cut by a gap in the sampling (the machine
// busy elsewhere) does not count; "periods" says how many were used.

#include <array>
#include <cstdint>
#include <span>

namespace analysis {

// Codes either side of the mid-level a signal must reach before an edge counts.
inline constexpr int kHysteresisCodes = 3;

// One measured value, or why there is none.
struct Reading {
    double value = 0.0;
    const char* reason = nullptr; // set when there is no value

    bool Valid() const { return reason == nullptr; }
};

// Why a value is missing, in the user's words.
inline constexpr const char* kReasonNoSamples = "no samples in the sweep";
inline constexpr const char* kReasonFlat = "flat signal";
inline constexpr const char* kReasonUnderOnePeriod = "less than one period in the sweep";
inline constexpr const char* kReasonNoSamplePeriod = "sample period not measured";

struct SweepMeasurements {
    Reading minimum;    // V
    Reading maximum;    // V
    Reading peakToPeak; // V
    Reading mean;       // V
    Reading rms;        // V, DC included
    Reading frequency;  // Hz
    Reading period;     // s
    Reading duty;       // percent of the period spent above the mid-level
    Reading periods;    // whole periods the timing values are taken over
};

// The voltage at the probe for a converter code: code x 5 V x correction / 256.
inline double CodeToVolts(unsigned code, double inputCorrection) {
    return code * 5.0 * inputCorrection / 256.0;
}

// samplePeriodUs: microseconds per sample; inputCorrection: full scale is 5 V
// times this.
SweepMeasurements MeasureSweep(std::span<const uint8_t> codes, double samplePeriodUs,
                               double inputCorrection);

// A processed sweep (an average, high resolution, peak detect) measured on
// its fractional codes rather than their rounded bytes. pairs, when given,
// are peak detect's low and high of each sample (two values per sample):
// minimum, maximum and peak-to-peak then come from that envelope, the rest
// from values (the middle of each pair).
SweepMeasurements MeasureProcessedSweep(std::span<const float> values, double samplePeriodUs,
                                        double inputCorrection, std::span<const float> pairs = {});

// The measurements in display order, with the names and units used wherever
// they are shown or printed.
struct MeasurementRow {
    const char* name;
    const char* unit; // "" for a count
    Reading reading;
};
inline constexpr std::size_t kMeasurementCount = 9;
std::array<MeasurementRow, kMeasurementCount> MeasurementRows(const SweepMeasurements& m);

} // namespace analysis
