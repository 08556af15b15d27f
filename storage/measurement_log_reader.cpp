/*
 * Reads a measurement log back into one list of times and one list of numbers per column.
 * ReadMeasurementLog loads the file and hands its text to ParseMeasurementLog, which takes the
 * columns from the first line and then goes row by row. A row with the wrong number of cells, a
 * bad time or a bad number is dropped and the rest are kept. Times and columns grow together, so
 * one index means the same row in all of them.
 */
#include "storage/measurement_log_reader.h"

#include "storage/export_file.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace storage {
namespace {

// The cells are views into the line, so its text must outlive them. "a,,b" gives three cells with
// an empty one in the middle, and an empty line gives one empty cell.
std::vector<std::string_view> Cells(std::string_view line) {
    std::vector<std::string_view> cells;
    while (true) {
        const std::size_t comma = line.find(',');
        cells.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos)
            return cells;
        line.remove_prefix(comma + 1);
    }
}

bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size())
        return false;
    const char* first = text.data() + at;
    const auto result = std::from_chars(first, first + count, value);
    // from_chars stops without an error at the "x" of "1x", so the end pointer must show that all
    // count characters were used.
    return result.ec == std::errc() && result.ptr == first + count;
}

} // namespace

std::optional<int64_t> ParseIsoUtcMilliseconds(std::string_view t) {
    // 2026-12-18T00:31:02.123Z
    int y, mo, d, h, mi, s, ms;
    // The length is tested first, which makes the fixed positions after it valid to read.
    if (t.size() != 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
        t[16] != ':' || t[19] != '.' || t[23] != 'Z' || !Digits(t, 0, 4, y) ||
        !Digits(t, 5, 2, mo) || !Digits(t, 8, 2, d) || !Digits(t, 11, 2, h) ||
        !Digits(t, 14, 2, mi) || !Digits(t, 17, 2, s) || !Digits(t, 20, 3, ms))
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{year(y), month(static_cast<unsigned>(mo)),
                              day(static_cast<unsigned>(d))};
    // ok() refuses dates such as 30 February. Second 60 is let through for leap seconds and runs
    // into the next minute: 23:59:60.000 gives the same number as 00:00:00.000 of the next day.
    if (!date.ok() || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    const auto time = sys_days(date) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms);
    return duration_cast<milliseconds>(time.time_since_epoch()).count();
}

std::optional<MeasurementLogTable> ParseMeasurementLog(std::string_view text, std::string* why) {
    const std::size_t end = text.find('\n');
    const std::vector<std::string_view> header = Cells(text.substr(0, end));
    // Three cells at least: the two fixed columns and one measurement.
    if (header.size() < 3 || header[0] != "Time (UTC)" || header[1] != "Elapsed (s)") {
        if (why)
            *why = "it is not a measurement log (its first line is not \"Time (UTC),Elapsed "
                   "(s),...\")";
        return std::nullopt;
    }
    MeasurementLogTable table;
    for (std::size_t c = 2; c < header.size(); ++c)
        table.columns.emplace_back(header[c]);
    table.values.resize(table.columns.size());
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::vector<double> row(table.columns.size());
    while (!text.empty()) {
        const std::size_t lineEnd = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::vector<std::string_view> cells = Cells(line);
        if (cells.size() != header.size())
            continue;
        const std::optional<int64_t> time = ParseIsoUtcMilliseconds(cells[0]);
        if (!time)
            continue;
        bool whole = true;
        for (std::size_t c = 0; c < row.size() && whole; ++c) {
            const std::string_view cell = cells[c + 2];
            // An empty cell keeps this NaN, so a gap stays distinct from a measured zero.
            row[c] = std::nan("");
            if (cell.empty())
                continue;
            const auto result = std::from_chars(cell.data(), cell.data() + cell.size(), row[c]);
            // The whole cell must be a number; "12abc" parses as 12 but ends early, and the row is
            // dropped.
            whole = result.ec == std::errc() && result.ptr == cell.data() + cell.size();
        }
        if (!whole)
            continue;
        // The table grows only once the full row has parsed, so a bad cell cannot leave its
        // columns with different lengths.
        table.times.push_back(*time);
        for (std::size_t c = 0; c < row.size(); ++c)
            table.values[c].push_back(row[c]);
    }
    return table;
}

std::optional<MeasurementLogTable> ReadMeasurementLog(const std::filesystem::path& file,
                                                      std::string* why) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (why)
            *why = "Could not read \"" + file.string() + "\".";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string reason;
    // The reason goes to a local first, so the file's name can be put in front of it.
    auto table = ParseMeasurementLog(text.str(), &reason);
    if (!table && why)
        *why = "Could not read \"" + file.string() + "\": " + reason + ".";
    return table;
}

} // namespace storage
