#pragma once
// Reads a measurement log back (for the trend plot): its column names and,
// per row, the time (milliseconds since 1970 UTC) and every measurement
// column's value (NaN where the cell is empty). Rows that do not parse (a
// line cut by a crash) are left out.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

struct MeasurementLogTable {
    std::vector<std::string> columns;        // after "Time (UTC)" and "Elapsed (s)"
    std::vector<int64_t> times;              // ms since 1970-01-01 UTC
    std::vector<std::vector<double>> values; // values[column][row]
};

// "2026-12-18T00:31:02.123Z" as ms since 1970 UTC; nothing if it is not that.
std::optional<int64_t> ParseIsoUtcMilliseconds(std::string_view text);

// The log's text; nothing with *why when its header is not a log's.
std::optional<MeasurementLogTable> ParseMeasurementLog(std::string_view text, std::string* why);
std::optional<MeasurementLogTable> ReadMeasurementLog(const std::filesystem::path& file,
                                                      std::string* why);

} // namespace storage
