// The measurement log: its header and rows, the interval's aggregate, the
// syncs, and a write that fails (the file-size limit) stopping it cleanly.

#include "storage/measurement_log.h"
#include "storage/measurement_log_reader.h"

#include "storage/recording_file.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using storage::IntervalAggregate;
using storage::MeasurementLogPlan;

// A null reason marks the reading as holding a value; NoValues gives a reason instead, which makes
// the aggregate skip the reading.
analysis::Reading Value(double v) {
    return {v, nullptr};
}

// A sweep in which nothing could be measured; tests give it values.
analysis::SweepMeasurements NoValues() {
    // Positional: one entry for each of the nine measurements, so a measurement added to the
    // struct needs an entry here too.
    const analysis::Reading none{0.0, analysis::kReasonNoSamples};
    return {none, none, none, none, none, none, none, none, none};
}

// 2026-12-18 00:31:02.123 UTC.
const std::chrono::system_clock::time_point kTime =
    std::chrono::sys_days(std::chrono::year(2026) / 12 / 18) + 31min + 2s + 123ms;

TEST(MeasurementLogText, TimeIsIso8601UtcWithMilliseconds) {
    EXPECT_EQ(storage::IsoUtcMilliseconds(kTime), "2026-12-18T00:31:02.123Z");
    // The 7 ms must be padded to three digits, ".007".
    EXPECT_EQ(storage::IsoUtcMilliseconds(std::chrono::sys_days(std::chrono::year(1999) / 1 / 1) +
                                          23h + 59min + 59s + 7ms),
              "1999-01-01T23:59:59.007Z");
}

TEST(MeasurementLogText, HeaderNamesEachColumnWithItsUnit) {
    MeasurementLogPlan plan;
    // The numbers are zero-based positions in the full list of measurements, and the columns
    // follow the order given here. The two time columns come first and are not part of the list.
    plan.rows = {5, 2, 8}; // frequency, peak-to-peak, periods
    EXPECT_EQ(storage::MeasurementLogHeader(plan),
              "Time (UTC),Elapsed (s),Frequency (Hz),Peak-to-peak (V),Periods");
    // Only sets the plan's flags; the rows stay as they were. The reason pointer may be null.
    ASSERT_TRUE(storage::ParseLogStatistics("min,max", plan, nullptr));
    plan.rows = {5};
    // With both flags set, one measurement takes three columns. The one without a suffix holds the
    // mean.
    EXPECT_EQ(storage::MeasurementLogHeader(plan),
              "Time (UTC),Elapsed (s),Frequency (Hz),Frequency min (Hz),Frequency max (Hz)");
    EXPECT_EQ(storage::MeasurementLogHeader(storage::FullMeasurementLogPlan()),
              "Time (UTC),Elapsed (s),Minimum (V),Maximum (V),Peak-to-peak (V),Mean (V),RMS "
              "(V),Frequency (Hz),Period (s),Duty (%),Periods");
}

TEST(MeasurementLogText, StatisticsOptionTakesMinMaxInAnyOrder) {
    struct Case {
        const char* text;
        bool ok, minimum, maximum;
    };
    // "mean" is accepted but sets no flag, since the mean column is written anyway. A list with an
    // empty item is refused as a whole: "min," leaves even the minimum flag unset.
    const Case cases[] = {{"min", true, true, false},       {"max", true, false, true},
                          {"max,min", true, true, true},    {"mean,min", true, true, false},
                          {"minimum", false, false, false}, {"", false, false, false},
                          {"min,", false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MeasurementLogPlan plan;
        std::string why;
        EXPECT_EQ(storage::ParseLogStatistics(c.text, plan, &why), c.ok);
        // A reason is given exactly when the text is refused.
        EXPECT_EQ(why.empty(), c.ok);
        EXPECT_EQ(plan.minimum, c.minimum);
        EXPECT_EQ(plan.maximum, c.maximum);
    }
}

TEST(MeasurementLogText, RowHoldsTheIntervalsMeanMinimumAndMaximum) {
    IntervalAggregate interval;
    analysis::SweepMeasurements a = NoValues(), b = NoValues(), flat = NoValues();
    a.frequency = Value(999.0);
    b.frequency = Value(1002.0);
    a.duty = Value(50.0);
    b.duty = {0.0, analysis::kReasonFlat}; // skipped in the mean
    // This sweep has no value at all, yet it still counts as a sweep of the interval.
    flat.frequency = {0.0, analysis::kReasonFlat};
    interval.Add(a);
    interval.Add(b);
    interval.Add(flat);
    EXPECT_EQ(interval.Sweeps(), 3u);
    MeasurementLogPlan plan;
    plan.rows = {5, 7, 2};
    plan.minimum = plan.maximum = true;
    // The peak-to-peak had no value in any sweep: its cells stay empty.
    EXPECT_EQ(storage::MeasurementLogRow(kTime, 1.5, plan, interval),
              "2026-12-18T00:31:02.123Z,1.500,1000.5,999,1002,50,50,50,,,");
    interval.Clear();
    EXPECT_EQ(interval.Sweeps(), 0u);
}

// Counts the syncs; the rows go nowhere.
class CountingFile final : public storage::LogFile {
  public:
    // The log takes ownership of the file, so the count lives in the test, where it can still be
    // read after the log is done with the file. The int must outlive this object.
    explicit CountingFile(int* syncs) : m_syncs(syncs) {}
    // Zero means success; the log goes on writing.
    int Append(std::string_view) override { return 0; }
    int Sync() override {
        ++*m_syncs;
        return 0;
    }

  private:
    int* m_syncs;
};

TEST(MeasurementLog, SyncsAtLeastEveryTenSeconds) {
    int syncs = 0;
    // The elapsed time passed to WriteRow drives the syncs, not a real clock, so the simulated
    // minute runs at once.
    auto log = storage::MeasurementLog::Start(std::make_unique<CountingFile>(&syncs), "counted",
                                              storage::FullMeasurementLogPlan(), nullptr);
    ASSERT_TRUE(log);
    // A row every 0.5 s for 60 s: a sync at 10, 20, ... 60 s.
    for (int i = 1; i <= 120; ++i)
        ASSERT_TRUE(log->WriteRow(kTime, i * 0.5, {}));
    EXPECT_EQ(syncs, 6);
    log->Finish();
    // Finish syncs once more, for rows written since the last periodic sync. After it the log
    // takes no more rows.
    EXPECT_EQ(syncs, 7);
    EXPECT_EQ(log->Rows(), 120u);
    EXPECT_FALSE(log->WriteRow(kTime, 61.0, {}));
}

using MeasurementLogFileTest = ScratchFolderTest;

TEST_F(MeasurementLogFileTest, RowsAreInTheFileAsSoonAsWritten) {
    const auto file = m_folder / "log.csv";
    auto log = storage::MeasurementLog::Start(file, storage::FullMeasurementLogPlan(), nullptr);
    ASSERT_TRUE(log);
    IntervalAggregate interval;
    analysis::SweepMeasurements m = NoValues();
    m.frequency = Value(1000.0);
    interval.Add(m);
    // The log is still open when the file is read below through a separate handle, so the row must
    // have left the process's own buffers by the time WriteRow returns.
    ASSERT_TRUE(log->WriteRow(kTime, 1.0, interval));
    // Not finished: another reader already sees the header and the row.
    std::istringstream text(ReadWholeFile(file));
    std::string header, row;
    std::getline(text, header);
    std::getline(text, row);
    EXPECT_EQ(header, storage::MeasurementLogHeader(storage::FullMeasurementLogPlan()));
    // Eleven cells: the two times, five empty ones before the frequency, and three empty ones
    // after it.
    EXPECT_EQ(row, "2026-12-18T00:31:02.123Z,1.000,,,,,,1000,,,");
}

TEST_F(MeasurementLogFileTest, AFolderThatIsNotThereIsSaidWithTheFile) {
    std::string error;
    // Start returns null here, and the error holds both the path and the system's reason.
    EXPECT_FALSE(storage::MeasurementLog::Start(m_folder / "missing" / "log.csv",
                                                storage::FullMeasurementLogPlan(), &error));
    EXPECT_NE(error.find("missing/log.csv"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// In a child process (the limit is the process's): rows until the
// file-size limit stops the log; the child reports rows and message.
TEST_F(MeasurementLogFileTest, TheFileSizeLimitStopsTheLogKeepingWholeRows) {
    const auto file = m_folder / "limited.csv";
    // The child's memory is its own, so its row count and message come back through this file.
    const auto report = m_folder / "report.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Must come before the first write past the limit: by default SIGXFSZ ends the process,
        // while an ignored one lets the write fail with EFBIG.
        storage::IgnoreFileSizeSignal();
        const rlimit limit{10000, 10000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto log = storage::MeasurementLog::Start(file, storage::FullMeasurementLogPlan(), nullptr);
        analysis::SweepMeasurements m;
        m.frequency = Value(1000.123);
        m.peakToPeak = Value(3.75);
        IntervalAggregate interval;
        interval.Add(m);
        int i = 0;
        // Ends at the first refused row. The bound of 100000 keeps the child from running on if
        // the limit never takes effect, and its exit status then tells of the failure. The refused
        // attempt also raises i, so the report uses Rows() instead.
        while (log && i < 100000 && log->WriteRow(kTime, ++i * 0.5, interval)) {
        }
        const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        std::FILE* out = std::fopen(report.c_str(), "w");
        std::fprintf(out, "%llu\n%s\n", static_cast<unsigned long long>(log ? log->Rows() : 0),
                     log ? log->Message().c_str() : "no log");
        // _exit does not flush stdio buffers; closing the file is what gets the report written.
        std::fclose(out);
        ::_exit(i < 100000 && log && log->Stopped() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(report);
    std::istringstream reported(ReadWholeFile(report));
    unsigned long long rows = 0;
    std::string message;
    reported >> rows;
    // Skips the newline left after the number; otherwise getline would return an empty message.
    reported.ignore();
    std::getline(reported, message);
    EXPECT_GT(rows, 50u);
    EXPECT_NE(message.find("stopped after " + std::to_string(rows) + " rows"), std::string::npos)
        << message;
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    // Every row written is whole: the header, then the rows, each complete.
    const std::string text = ReadWholeFile(file);
    EXPECT_LE(text.size(), 10000u);
    ASSERT_FALSE(text.empty());
    // A write that crosses the limit can be cut short, so a text not ending in a newline would
    // mean part of a row was left behind.
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    unsigned long long counted = 0;
    while (std::getline(lines, line)) {
        ++counted;
        // Ten commas separate the full plan's eleven columns: two times and nine measurements.
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 10) << line;
    }
    EXPECT_EQ(counted, rows);
}

} // namespace

namespace {

TEST(MeasurementLogReader, ReadsBackWhatTheLogWritesAndSkipsACutRow) {
    MeasurementLogPlan plan;
    plan.rows = {5, 2};
    IntervalAggregate interval;
    analysis::SweepMeasurements m = NoValues();
    m.frequency = Value(1000.25);
    interval.Add(m);
    // The text ends in the middle of a third row's time, without a newline, as a log cut off
    // during a write would.
    const std::string text = storage::MeasurementLogHeader(plan) + "\n" +
                             storage::MeasurementLogRow(kTime, 0.5, plan, interval) + "\n" +
                             storage::MeasurementLogRow(kTime + 500ms, 1.0, plan, interval) +
                             "\n2026-12-18T00:31:03.1";
    std::string why;
    const auto table = storage::ParseMeasurementLog(text, &why);
    ASSERT_TRUE(table) << why;
    // The time columns are not listed among the columns; the times are kept apart, in
    // milliseconds.
    EXPECT_EQ(table->columns, (std::vector<std::string>{"Frequency (Hz)", "Peak-to-peak (V)"}));
    ASSERT_EQ(table->times.size(), 2u);
    EXPECT_EQ(table->times[1] - table->times[0], 500);
    EXPECT_EQ(*storage::ParseIsoUtcMilliseconds("1970-01-01T00:00:01.250Z"), 1250);
    // Values are indexed by column first, then by row: this is the frequency in the second row.
    EXPECT_DOUBLE_EQ(table->values[0][1], 1000.25);
    EXPECT_TRUE(std::isnan(table->values[1][0])); // an empty cell
    // A CSV with another header is refused with a reason, not read as an empty log.
    EXPECT_FALSE(storage::ParseMeasurementLog("Time (s),Voltage (V)\n0,1\n", &why));
    EXPECT_NE(why.find("not a measurement log"), std::string::npos);
}

} // namespace
