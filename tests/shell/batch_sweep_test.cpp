// One-shot runs from the command line against the simulated converter: one
// sweep with the saved settings, then the CSV file, the picture and the
// measurements, with the exit status a script relies on.

#include "frame/config_file.h"
#include "program_runner.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

class BatchSweepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The calibrator at one wait cycle: 3 µs per sample, 6000 samples
        // (18 periods), software trigger at code 100 (Y base 1 pixel per
        // code), no speed measurement at start.
        m_config.nWaitCycles = 1;
        m_config.bStartWithDemo = 0;
        m_config.nSampleCount = 6000;
        m_config.nTriggerLevel = 100;
        m_config.nTriggerMode = 1;
        m_config.nTriggerSlope = 1;
        m_config.nTimeBasePos = 50;
        m_config.nYBasePos = 10;
        m_config.nCorrectionPos = 50;
        m_config.fSamplePeriod = 3.0f;
        m_config.fTimeBase = 1.0f;
        m_config.nCursor1 = 409;
        m_config.nCursor2 = 82;
    }

    ProgramRun Run(const QStringList& arguments, const std::function<void()>& inChild = {}) {
        const ConfigBytes bytes = EncodeConfiguration(m_config);
        QFile file(Path("zephtora.cfg"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        file.close();
        return RunProgram(arguments, ProgramDisplay::kNone, m_dir.path(), 60000, inChild);
    }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    // "name value unit" lines by name: value and unit.
    static QMap<QString, QStringList> Measurements(const QString& out) {
        QMap<QString, QStringList> lines;
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
            QStringList fields = line.split(' ');
            const QString name = fields.takeFirst();
            lines[name] = fields;
        }
        return lines;
    }

    QTemporaryDir m_dir;
    ConfigRecord m_config;
};

TEST_F(BatchSweepTest, OneRecordMeasuresTheCalibrator) {
    const ProgramRun run = Run({"--one-record", "--measure"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const auto m = Measurements(run.out);
    const QStringList names = {"Minimum",   "Maximum", "Peak-to-peak", "Mean",   "RMS",
                               "Frequency", "Period",  "Duty",         "Periods"};
    EXPECT_EQ(m.keys().size(), names.size()) << run.out.toStdString();
    for (const QString& name : names)
        EXPECT_TRUE(m.contains(name)) << name.toStdString();
    EXPECT_EQ(m["Frequency"].value(1), "Hz");
    EXPECT_NEAR(m["Frequency"].value(0).toDouble(), 1000.0, 10.0) << run.out.toStdString();
    EXPECT_NEAR(m["Duty"].value(0).toDouble(), 50.0, 2.0) << run.out.toStdString();
    EXPECT_GE(m["Periods"].value(0).toInt(), 15);
    // The calibrator swings between 0.25 V and 4.0 V.
    EXPECT_NEAR(m["Minimum"].value(0).toDouble(), 0.25, 0.05);
    EXPECT_NEAR(m["Maximum"].value(0).toDouble(), 4.0, 0.05);
}

TEST_F(BatchSweepTest, OneRecordWritesTheCsvAndThePicture) {
    const ProgramRun run =
        Run({"--one-record", "--export-csv", Path("sweep.csv"), "--export-png", Path("view.png")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QFile csv(Path("sweep.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 6000 + 2); // header, rows, the empty piece after the last \n
    EXPECT_EQ(lines[0], "Time (s),Voltage (V)");
    EXPECT_TRUE(lines[1].startsWith("0,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("3e-06,")) << lines[2].toStdString();
    const QImage picture(Path("view.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 100);
    EXPECT_GT(picture.height(), 100);
}

// The outputs that describe a sweep take one by themselves, even where the
// start-up shows the demo signal.
TEST_F(BatchSweepTest, WithoutOneRecordTheOutputsStillDescribeASweepTaken) {
    m_config.bStartWithDemo = 1;
    const ProgramRun run = Run({"--export-csv", Path("sweep.csv"), "--measure"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QFile csv(Path("sweep.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readLine(), "Time (s),Voltage (V)\n");
    EXPECT_NEAR(Measurements(run.out)["Frequency"].value(0).toDouble(), 1000.0, 10.0)
        << run.out.toStdString();
}

// Without a configuration file a run starts from the "default" button's
// slider positions: the calibrator measures 3.75 V peak to peak, and the run
// leaves no configuration file behind.
TEST_F(BatchSweepTest, WithoutAConfigurationFileTheVoltsAreRightAndNoFileIsWritten) {
    const ProgramRun run = RunProgram({"--simulate", "--one-record", "--measure"},
                                      ProgramDisplay::kNone, m_dir.path());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_NEAR(Measurements(run.out)["Peak-to-peak"].value(0).toDouble(), 3.75, 0.1)
        << run.out.toStdString();
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// --config names the file to read; the run reads it and writes it never.
TEST_F(BatchSweepTest, TheConfigurationNamedIsReadAndLeftAsItWas) {
    m_config.nSampleCount = 3000;
    const ConfigBytes bytes = EncodeConfiguration(m_config);
    const QByteArray stored(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
    {
        QFile file(Path("bench.cfg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stored);
    }
    const ProgramRun run = RunProgram({"--config", Path("bench.cfg"), "--export-csv", "s.csv"},
                                      ProgramDisplay::kNone, m_dir.path());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QFile csv(Path("s.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count('\n'), 3000 + 1);
    QFile file(Path("bench.cfg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"bench.cfg", "s.csv"}));
}

// A print alone without the start-up demo waits for the first sweep, and
// says so when none comes, instead of printing a sweep never taken.
TEST_F(BatchSweepTest, APrintWithoutTheDemoWaitsForTheFirstSweep) {
    m_config.bStartWithDemo = 0;
    // A sweep that cannot end in time, as below.
    m_config.nWaitCycles = 50;
    m_config.nSampleCount = 1'000'000;
    m_config.nTriggerMode = 2;
    const ProgramRun run = Run({"--print-to", Path("x.pdf"), "--timeout", "0.5"});
    EXPECT_EQ(run.status, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("no sweep within 0.5 s")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("x.pdf")));

    m_config.nWaitCycles = 1;
    m_config.nSampleCount = 6000;
    m_config.nTriggerMode = 1;
    const ProgramRun live = Run({"--print-to", Path("x.pdf")});
    EXPECT_EQ(live.status, 0) << live.err.toStdString();
    EXPECT_TRUE(QFile::exists(Path("x.pdf")));
}

TEST_F(BatchSweepTest, AValueThatCannotBeMeasuredIsADashWithItsReasonOnStandardError) {
    m_config.nSampleCount = 0;
    const ProgramRun run = Run({"--one-record", "--measure"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const auto m = Measurements(run.out);
    EXPECT_EQ(m["Frequency"], (QStringList{QStringLiteral("\u2014"), "Hz"}))
        << run.out.toStdString();
    EXPECT_EQ(m["Periods"], QStringList{QStringLiteral("\u2014")}) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("Frequency: no samples in the sweep")) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("nan")) << run.out.toStdString();
}

TEST_F(BatchSweepTest, AFailedExportIsReportedWhileTheOtherOutputsAreStillWritten) {
    const QString target = Path("no such folder/sweep.csv");
    const ProgramRun run = Run({"--one-record", "--export-csv", target, "--measure"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(target)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("No such file or directory")) << run.err.toStdString();
    EXPECT_TRUE(Measurements(run.out).contains("Frequency")) << run.out.toStdString();
}

// `ulimit -f 16` before the run, with SIGXFSZ as a shell leaves it (its
// default ends the process): the CSV of 6000 samples does not fit in 16 KiB.
// That is a failed output like any other: one line, status 1, the older file
// kept, no temporary left; never the end by a signal.
TEST_F(BatchSweepTest, AFileSizeLimitIsAFailedOutputAndNotTheEndOfTheProgram) {
    {
        QFile old(Path("s.csv"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    const ProgramRun run = Run({"--simulate", "--one-record", "--export-csv", "s.csv"}, [] {
        ::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit = {16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(run.status, 1) << "-1: ended by a signal; " << run.err.toStdString();
    EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("s.csv")) << run.err.toStdString();
    QFile csv(Path("s.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), "old");
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"s.csv", "zephtora.cfg"}));
}

// A sweep that cannot end in time: 1,000,000 samples, each after 65,535 wait
// cycles, behind a hardware trigger.
TEST_F(BatchSweepTest, ASweepThatDoesNotComeInTimeEndsWithStatusThreeAndNoOutputs) {
    m_config.nWaitCycles = 65535;
    m_config.nSampleCount = 1'000'000;
    m_config.nTriggerMode = 2;
    const ProgramRun run =
        Run({"--one-record", "--timeout", "0.5", "--measure", "--export-csv", Path("x.csv")});
    EXPECT_EQ(run.status, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("no sweep within 0.5 s")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("hardware trigger")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_FALSE(QFile::exists(Path("x.csv")));
}

} // namespace
