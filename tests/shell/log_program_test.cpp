// --log-measurements: the measurement log from a shell, on the simulated
// calibrator in real time (the log's rows are a matter of the clock).

#include "program_paths.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <sys/resource.h>

namespace {

// One data row. The cells keep the whole row, the time and elapsed columns included, so an index
// found in the header fits them without an offset.
struct LogRow {
    QDateTime time;
    double elapsed = 0.0;
    QStringList cells;
};

// Every row of the file; a row that does not parse fails the test.
std::vector<LogRow> ReadLog(const QString& file, QStringList* header = nullptr) {
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    // A file that ends in a line end gives an empty last piece: "a\nb\n" splits into "a", "b" and
    // "".
    const QStringList lines = QString::fromUtf8(in.readAll()).split('\n');
    std::vector<LogRow> rows;
    if (lines.isEmpty())
        return rows;
    const QStringList names = lines[0].split(',');
    if (header)
        *header = names;
    // Checked besides the date parser, which takes other ISO forms too: the log must have exactly
    // three digits of milliseconds and the Z of UTC.
    const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Only the very last piece may be empty. An empty line further up goes on to the checks
        // below and fails there.
        if (lines[i].isEmpty() && i == lines.size() - 1)
            break; // the line end of the last row
        const QStringList cells = lines[i].split(',');
        // A row cut off between two cells has fewer cells than the header and is caught here.
        EXPECT_EQ(cells.size(), names.size()) << lines[i].toStdString();
        EXPECT_TRUE(iso.match(cells.value(0)).hasMatch()) << lines[i].toStdString();
        LogRow row;
        row.time = QDateTime::fromString(cells.value(0), Qt::ISODateWithMs);
        EXPECT_TRUE(row.time.isValid()) << lines[i].toStdString();
        bool ok = false;
        row.elapsed = cells.value(1).toDouble(&ok);
        EXPECT_TRUE(ok) << lines[i].toStdString();
        for (qsizetype c = 2; c < cells.size(); ++c) {
            // An empty cell is accepted as a measurement without a value; anything else must read
            // as a number.
            if (!cells[c].isEmpty()) {
                cells[c].toDouble(&ok);
                EXPECT_TRUE(ok) << lines[i].toStdString();
            }
        }
        row.cells = cells;
        rows.push_back(row);
    }
    return rows;
}

TEST(LogProgram, TenSecondsAtHalfASecondGiveTwentyRowsOfTheCalibrator) {
    QTemporaryDir folder;
    const QString file = folder.filePath("log.csv");
    const ProgramRun run = RunProgram({"--simulate", "--log-measurements", file, "--interval",
                                       "0.5", "--duration", "10", "--log-stat", "min,max"},
                                      ProgramDisplay::kNone, {}, 120000);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    QStringList header;
    const std::vector<LogRow> rows = ReadLog(file, &header);
    // The count the program reports must be the count found in the file, not the one worked out
    // from the options.
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("%1 rows written to ").arg(rows.size())))
        << run.out.toStdString();
    // 10 s at 0.5 s is 20 rows; one more or less is allowed, because the run follows the real
    // clock.
    EXPECT_GE(rows.size(), 19u);
    EXPECT_LE(rows.size(), 21u);
    ASSERT_EQ(header.value(0), QStringLiteral("Time (UTC)"));
    EXPECT_EQ(header.value(1), QStringLiteral("Elapsed (s)"));
    const qsizetype frequency = header.indexOf(QStringLiteral("Frequency (Hz)"));
    // indexOf gives -1 for a missing column, so the test stops before that is used as an index.
    ASSERT_GE(frequency, 0) << header.join(',').toStdString();
    EXPECT_EQ(header.value(frequency + 1), QStringLiteral("Frequency min (Hz)"));
    EXPECT_EQ(header.value(frequency + 2), QStringLiteral("Frequency max (Hz)"));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(rows[i].cells.value(frequency).toDouble(), 1000.0, 5.0);
        if (i == 0)
            continue;
        // The spacing is checked twice, in the time stamps and in the elapsed column, each 0.5 s
        // with 0.1 s of play either way.
        const qint64 ms = rows[i - 1].time.msecsTo(rows[i].time);
        EXPECT_GE(ms, 400);
        EXPECT_LE(ms, 600);
        EXPECT_NEAR(rows[i].elapsed - rows[i - 1].elapsed, 0.5, 0.1);
    }
}

TEST(LogProgram, KilledMidRunLeavesEveryRowWhole) {
    QTemporaryDir folder;
    const QString file = folder.filePath("killed.csv");
    const ProgramEnvironment environment(ProgramDisplay::kNone);
    QProcess program;
    environment.ApplyTo(program);
    program.setWorkingDirectory(folder.path());
    program.start(ProgramPath(), {"--simulate", "--log-measurements", file, "--interval", "0.05"});
    ASSERT_TRUE(program.waitForStarted());
    // Until a few rows are there (the start-up first), then SIGKILL.
    const auto lines = [&] {
        // The file is opened afresh for each count; while it does not exist yet the count is 0.
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll().count('\n') : 0;
    };
    // Nine line ends are the header and eight rows, which is why eight are asked for below. The
    // wait gives up after 300 rounds of 50 ms, about 15 s, and the row count then fails the test.
    for (int i = 0; i < 300 && lines() < 9; ++i)
        QThread::msleep(50);
    // SIGKILL cannot be caught, so the program has no chance to finish or flush anything: what is
    // in the file was written while it ran. The wait makes sure the process is gone before the
    // file is read.
    program.kill();
    program.waitForFinished();
    const std::vector<LogRow> rows = ReadLog(file);
    EXPECT_GE(rows.size(), 8u);
}

TEST(LogProgram, TheFileSizeLimitStopsItWithAMessageKeepingTheRows) {
    QTemporaryDir folder;
    const QString file = folder.filePath("limited.csv");
    const ProgramRun run = RunProgram(
        {"--simulate", "--log-measurements", file, "--interval", "0.05", "--duration", "60"},
        ProgramDisplay::kNone, folder.path(), 120000, [] {
            // A write past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process;
            // only where that signal is ignored or handled does the write fail with "File too
            // large". The status and message expected below therefore also show that the program
            // outlives the signal.
            const rlimit limit{3000, 3000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("The measurement log stopped after")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("File too large"))) << run.err.toStdString();
    const std::vector<LogRow> rows = ReadLog(file);
    EXPECT_GE(rows.size(), 5u);
    // The file stays within the limit, and ReadLog above has already checked that the last row in
    // it is complete.
    EXPECT_LE(QFileInfo(file).size(), 3000);
}

TEST(LogProgram, WrongOptionsAreUsageErrors) {
    struct Case {
        QStringList arguments;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--interval", "1"}, "belong to --log-measurements"},
        {{"--log-stat", "min"}, "belong to --log-measurements"},
        {{"--log-measurements", "m.csv", "--interval", "0"}, "--interval"},
        {{"--log-measurements", "m.csv", "--interval", "soon"}, "soon"},
        {{"--log-measurements", "m.csv", "--log-stat", "median"}, "median"},
        {{"--log-measurements", "m.csv", "--measure"}, "on its own"},
        {{"--log-measurements", "m.csv", "--record", "r.wav"}, "on its own"},
        {{"--log-measurements", ""}, "needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = RunProgram(c.arguments);
        // Usage errors end with 2, apart from the 1 of a run that started and then failed, as with
        // the size limit above.
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
    }
}

} // namespace
