#pragma once
// The sweep as CSV for a spreadsheet or a script: a header row
// "Time (s),Voltage (V)", then one row per sample, time = index x sample
// period and voltage = code x 5 V x input correction / 256. Numbers are
// written the same in every locale (a dot for the decimal point), times with
// nine significant digits and voltages with six.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace analysis {

inline constexpr std::string_view kCsvHeader = "Time (s),Voltage (V)";
// A peak-detect sweep: the lowest and the highest conversion of each sample.
inline constexpr std::string_view kCsvPeakHeader = "Time (s),Minimum (V),Maximum (V)";

struct CsvSweep {
    std::span<const uint8_t> codes;
    double samplePeriodUs = 1.0;
    double inputCorrection = 1.0;
    // Written as a "# ..." line above the header when not empty, e.g. to say
    // that the data is the demo signal.
    std::string_view comment;
    // A processed sweep's wider samples (an average, high resolution), one
    // per code: written instead of the codes, with eight significant digits.
    std::span<const float> values = {};
    // Peak detect's low and high of each sample (two per code): when given,
    // the rows carry both under kCsvPeakHeader instead of one voltage.
    std::span<const float> pairs = {};
};

// Takes the text piece by piece (up to 64 KiB at a time); false stops it.
using CsvSink = std::function<bool(std::string_view)>;

// Hands the whole CSV text to sink; false when the sink refused a piece.
bool WriteSweepCsv(const CsvSink& sink, const CsvSweep& sweep);

// What a file export answers (storage/ writes the files).
struct ExportResult {
    bool ok = false;
    std::string error; // names the file and the reason when !ok
};

} // namespace analysis
