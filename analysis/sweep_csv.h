#pragma once
// The sweep as CSV for a spreadsheet or a script: a header row
// "Time (s),Voltage (V)", then one row per sample, time = index x sample
// period and voltage = code x 5 V x input correction / 256. Numbers are
// written the same in every locale (a dot for the decimal point), times with
// nine significant digits and voltages with six.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace analysis {

inline constexpr std::string_view kCsvHeader = "Time (s),Voltage (V)";

struct CsvSweep {
    std::span<const uint8_t> codes;
    double samplePeriodUs = 1.0;
    double inputCorrection = 1.0;
    // Written as a "# ..." line above the header when not empty, e.g. to say
    // that the data is the demo signal.
    std::string_view comment;
};

// Writes the whole CSV text to an open file; false when a write failed
// (errno tells why).
bool WriteSweepCsv(std::FILE* file, const CsvSweep& sweep);

struct ExportResult {
    bool ok = false;
    std::string error; // names the file and the reason when !ok
};

// Writes to a temporary file beside `target` and renames it over the target
// once complete, so a failed write (disk full, no permission) leaves neither
// a part-written file nor a damaged old one.
ExportResult ExportSweepCsv(const std::filesystem::path& target, const CsvSweep& sweep);

} // namespace analysis
