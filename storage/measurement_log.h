#pragma once
// The measurement log: one CSV row per interval, for watching a signal for
// hours. Columns: "Time (UTC)" (ISO 8601 with milliseconds), "Elapsed (s)",
// then per measurement chosen its mean over the interval's sweeps with the
// unit in the header ("Frequency (Hz)"), and where asked its minimum and
// maximum ("Frequency min (Hz)", "Frequency max (Hz)"). A measurement that
// had no value in any of the interval's sweeps leaves its cells empty.
//
// Each row goes to the file as it is made and the file is synced at least
// every kSyncSeconds, so a crash loses at most that much; a write that
// fails (a full disk, the file-size limit) stops the log with a message, and
// what was written stays. Nothing is kept per row: the memory stays flat
// however long it runs.

#include "analysis/measurements.h"
#include "storage/log_file.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// What the log holds: which measurements (rows of MeasurementRows, in that
// order) and which statistics besides the mean.
struct MeasurementLogPlan {
    std::vector<std::size_t> rows;
    bool minimum = false;
    bool maximum = false;
};
// Every measurement, the mean alone.
MeasurementLogPlan FullMeasurementLogPlan();

// "min", "max", "min,max" (either order, "mean" allowed and implied); sets
// the plan's flags, or returns false with why.
bool ParseLogStatistics(std::string_view text, MeasurementLogPlan& plan, std::string* why);

// The header row, without its line end.
std::string MeasurementLogHeader(const MeasurementLogPlan& plan);
// The names of the measurement columns (after time and elapsed), in order.
std::vector<std::string> MeasurementLogColumns(const MeasurementLogPlan& plan);

// The sweeps of one interval: per measurement the values' sum, count,
// minimum and maximum.
class IntervalAggregate {
  public:
    void Add(const analysis::SweepMeasurements& sweep);
    void Clear() { *this = IntervalAggregate(); }
    uint64_t Sweeps() const { return m_nSweeps; }

    struct Cell {
        uint64_t count = 0;
        double sum = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
    };
    const Cell& Of(std::size_t row) const { return m_cells[row]; }

  private:
    std::array<Cell, analysis::kMeasurementCount> m_cells{};
    uint64_t m_nSweeps = 0;
};

// "2026-12-18T00:31:02.123Z".
std::string IsoUtcMilliseconds(std::chrono::system_clock::time_point time);

// The row's measurement values in the columns' order; NaN where empty.
std::vector<double> MeasurementLogValues(const MeasurementLogPlan& plan,
                                         const IntervalAggregate& interval);

// One row, without its line end.
std::string MeasurementLogRow(std::chrono::system_clock::time_point time, double elapsedSeconds,
                              const MeasurementLogPlan& plan, const IntervalAggregate& interval);

class MeasurementLog {
  public:
    // The longest time between two syncs of the file.
    static constexpr double kSyncSeconds = 10.0;

    // Creates the file and writes the header; null with *error set (naming
    // the file) when it cannot.
    static std::unique_ptr<MeasurementLog> Start(const std::filesystem::path& file,
                                                 MeasurementLogPlan plan, std::string* error);
    // The same on a file already open (tests: one that counts its syncs).
    static std::unique_ptr<MeasurementLog> Start(std::unique_ptr<LogFile> out,
                                                 const std::filesystem::path& file,
                                                 MeasurementLogPlan plan, std::string* error);
    ~MeasurementLog();

    // Appends the interval's row; syncs when kSyncSeconds have passed since
    // the last sync. False once the log has stopped (Message says why).
    bool WriteRow(std::chrono::system_clock::time_point time, double elapsedSeconds,
                  const IntervalAggregate& interval);
    // The last sync; the log writes nothing more.
    void Finish();

    bool Stopped() const { return !m_message.empty(); }
    const std::string& Message() const { return m_message; }
    uint64_t Rows() const { return m_nRows; }
    const std::filesystem::path& File() const { return m_file; }
    const MeasurementLogPlan& Plan() const { return m_plan; }

  private:
    MeasurementLog(std::filesystem::path file, MeasurementLogPlan plan,
                   std::unique_ptr<LogFile> out);
    void Fail(int error);

    std::filesystem::path m_file;
    MeasurementLogPlan m_plan;
    std::unique_ptr<LogFile> m_out;
    std::string m_message;
    uint64_t m_nRows = 0;
    double m_fLastSync = 0.0;
    bool m_bFinished = false;
};

} // namespace storage
