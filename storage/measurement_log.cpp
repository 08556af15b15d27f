/*
 * Condenses sweeps of measurements into CSV rows and appends them to a LogFile. IntervalAggregate
 * folds each sweep into one cell per measurement, and the plan then picks the cells to print and
 * names their columns. A MeasurementLog writes the header in Start, one row per WriteRow and a
 * last sync in Finish; the first failure sets the message, after which no more rows are written.
 * WriteRow leaves the aggregate as it is, so clearing it between intervals falls to the caller.
 */
#include "storage/measurement_log.h"

#include "storage/export_file.h"
#include "storage/recording_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace storage {
namespace {

void AppendNumber(std::string& out, double value) {
    // Seven significant digits: a frequency of kHz to the 0.001 Hz, in every
    // locale with a dot.
    char text[40];
    // General format with 7 digits turns 1234567.8 into 1234568 and leaves 0.5 as it is. The
    // longest results, such as -1.234567e-308, take 14 characters, well within the buffer.
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7).ptr;
    // to_chars writes no terminating zero, so the end pointer bounds the text.
    out.append(text, end);
}

std::string ColumnName(const analysis::MeasurementRow& row, const char* statistic) {
    std::string name = row.name;
    if (*statistic) {
        name += ' ';
        name += statistic;
    }
    if (*row.unit) {
        name += " (";
        name += row.unit;
        name += ')';
    }
    return name;
}

} // namespace

MeasurementLogPlan FullMeasurementLogPlan() {
    MeasurementLogPlan plan;
    for (std::size_t i = 0; i < analysis::kMeasurementCount; ++i)
        plan.rows.push_back(i);
    return plan;
}

// The flags are gathered in locals and stored only after the last word, so a refusal leaves the
// plan untouched. "max,min" sets both and "mean" alone clears both. An empty text or a trailing
// comma gives an empty word, which is refused.
bool ParseLogStatistics(std::string_view text, MeasurementLogPlan& plan, std::string* why) {
    bool minimum = false, maximum = false;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view word = text.substr(0, comma);
        if (word == "min") {
            minimum = true;
        } else if (word == "max") {
            maximum = true;
        } else if (word != "mean") {
            if (why)
                *why = "it takes min, max or both (min,max), not \"" + std::string(word) + "\"";
            return false;
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    plan.minimum = minimum;
    plan.maximum = maximum;
    return true;
}

// The order here, mean then minimum then maximum for each planned row, must stay the same in
// MeasurementLogValues and MeasurementLogRow, or numbers land under the wrong heading.
std::vector<std::string> MeasurementLogColumns(const MeasurementLogPlan& plan) {
    // Default measurements will do, as only names and units are read. The plan's indices are used
    // unchecked and must be below the number of rows.
    const auto rows = analysis::MeasurementRows({});
    std::vector<std::string> columns;
    for (std::size_t i : plan.rows) {
        columns.push_back(ColumnName(rows[i], ""));
        if (plan.minimum)
            columns.push_back(ColumnName(rows[i], "min"));
        if (plan.maximum)
            columns.push_back(ColumnName(rows[i], "max"));
    }
    return columns;
}

std::string MeasurementLogHeader(const MeasurementLogPlan& plan) {
    std::string header = "Time (UTC),Elapsed (s)";
    // Names go in unquoted and the log's reader splits at every comma, so a name or unit must not
    // contain one.
    for (const std::string& column : MeasurementLogColumns(plan))
        header += ',' + column;
    return header;
}

void IntervalAggregate::Add(const analysis::SweepMeasurements& sweep) {
    const auto rows = analysis::MeasurementRows(sweep);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const analysis::Reading& r = rows[i].reading;
        // A single NaN or infinity would spoil the sum for the whole interval, so such readings do
        // not count at all.
        if (!r.Valid() || !std::isfinite(r.value))
            continue;
        Cell& cell = m_cells[i];
        // The first value sets both bounds; compared with the initial 0.0, the values 5 and 7
        // would give a minimum of 0.
        cell.minimum = cell.count == 0 ? r.value : std::min(cell.minimum, r.value);
        cell.maximum = cell.count == 0 ? r.value : std::max(cell.maximum, r.value);
        cell.sum += r.value;
        ++cell.count;
    }
    // Counts the sweep even when none of its readings was valid, so this can exceed a cell's
    // count.
    ++m_nSweeps;
}

std::string IsoUtcMilliseconds(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Rounding down, not towards zero, keeps the time of day from going negative before 1970: -1
    // ms becomes 1969-12-31T23:59:59.999Z.
    const auto ms = floor<milliseconds>(time);
    const auto day = floor<days>(ms);
    const year_month_day date(day);
    const hh_mm_ss clock(ms - day);
    char text[40];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::vector<double> MeasurementLogValues(const MeasurementLogPlan& plan,
                                         const IntervalAggregate& interval) {
    std::vector<double> values;
    for (std::size_t i : plan.rows) {
        const IntervalAggregate::Cell& cell = interval.Of(i);
        const double none = std::nan("");
        values.push_back(cell.count > 0 ? cell.sum / static_cast<double>(cell.count) : none);
        if (plan.minimum)
            values.push_back(cell.count > 0 ? cell.minimum : none);
        if (plan.maximum)
            values.push_back(cell.count > 0 ? cell.maximum : none);
    }
    return values;
}

// With minimum and maximum on, a measurement that read 2, 4 and 9 in the interval adds ",5,2,9".
std::string MeasurementLogRow(std::chrono::system_clock::time_point time, double elapsedSeconds,
                              const MeasurementLogPlan& plan, const IntervalAggregate& interval) {
    std::string row = IsoUtcMilliseconds(time);
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, ",%.3f", elapsedSeconds);
    row += elapsed;
    for (std::size_t i : plan.rows) {
        const IntervalAggregate::Cell& cell = interval.Of(i);
        // The comma is written even for an empty cell, so each row has as many cells as the
        // header; the reader drops rows where the counts differ.
        const auto cellText = [&](double value) {
            row += ',';
            if (cell.count > 0)
                AppendNumber(row, value);
        };
        // The 0.0 only avoids dividing by zero; cellText prints no number when the count is 0.
        cellText(cell.count > 0 ? cell.sum / static_cast<double>(cell.count) : 0.0);
        if (plan.minimum)
            cellText(cell.minimum);
        if (plan.maximum)
            cellText(cell.maximum);
    }
    return row;
}

MeasurementLog::MeasurementLog(std::filesystem::path file, MeasurementLogPlan plan,
                               std::unique_ptr<LogFile> out)
    : m_file(std::move(file)), m_plan(std::move(plan)), m_out(std::move(out)) {}

MeasurementLog::~MeasurementLog() {
    Finish();
}

std::unique_ptr<MeasurementLog> MeasurementLog::Start(const std::filesystem::path& file,
                                                      MeasurementLogPlan plan, std::string* error) {
    std::string reason;
    std::unique_ptr<LogFile> out = CreateLogFile(file, &reason);
    if (!out) {
        if (error)
            *error = CouldNotWrite(file, reason);
        return nullptr;
    }
    return Start(std::move(out), file, std::move(plan), error);
}

// The header is written before the object exists, so a failure here simply returns null and
// releases the file.
std::unique_ptr<MeasurementLog> MeasurementLog::Start(std::unique_ptr<LogFile> out,
                                                      const std::filesystem::path& file,
                                                      MeasurementLogPlan plan, std::string* error) {
    const std::string header = MeasurementLogHeader(plan) + "\n";
    if (const int failure = out->Append(header)) {
        if (error)
            *error = CouldNotWrite(file, SystemErrorText(failure));
        return nullptr;
    }
    return std::unique_ptr<MeasurementLog>(
        new MeasurementLog(file, std::move(plan), std::move(out)));
}

bool MeasurementLog::WriteRow(std::chrono::system_clock::time_point time, double elapsedSeconds,
                              const IntervalAggregate& interval) {
    if (Stopped() || m_bFinished)
        return false;
    const std::string row = MeasurementLogRow(time, elapsedSeconds, m_plan, interval) + "\n";
    if (const int failure = m_out->Append(row)) {
        Fail(failure);
        return false;
    }
    // Counted before the sync, so a row that was appended is in the message's count even if the
    // sync then fails.
    ++m_nRows;
    // Tested only when a row is written. With rows at 4, 8, 12 and 16 seconds the file is synced
    // at 12, and next by the first row at 22 or later.
    if (elapsedSeconds - m_fLastSync >= kSyncSeconds) {
        m_fLastSync = elapsedSeconds;
        if (const int failure = m_out->Sync()) {
            Fail(failure);
            return false;
        }
    }
    return true;
}

// Runs once; the destructor's call does nothing after an explicit one. The last sync can fail too,
// so Message is complete only after Finish, and a caller who leaves it to the destructor cannot
// read that failure.
void MeasurementLog::Finish() {
    if (m_bFinished)
        return;
    m_bFinished = true;
    if (!Stopped()) {
        if (const int failure = m_out->Sync())
            Fail(failure);
    }
}

// Setting the message is also what stops the log, since Stopped only tests whether it is empty.
void MeasurementLog::Fail(int error) {
    m_message = "The measurement log stopped after " + std::to_string(m_nRows) +
                (m_nRows == 1 ? " row: " : " rows: ") +
                CouldNotWrite(m_file, SystemErrorText(error)) + " The rows written are kept.";
}

} // namespace storage
