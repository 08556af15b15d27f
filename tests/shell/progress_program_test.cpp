// Long work from the command line: the speed measured on request, and the
// progress of a sweep that takes more than a second, on standard error when
// that is a terminal and nowhere else.

#include "frame/config_file.h"
#include "program_runner.h"
#include "shell/batch_progress.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// What a file-backed stream received.
std::string Written(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

TEST(TerminalProgress, RewritesOneLineAndEndsItOnlyWhereShown) {
    const std::string first = "Sweep: 10 of 20 samples (50 %)";
    const std::string second = "Sweep: 2 of 20";
    for (const bool shown : {true, false}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        {
            TerminalProgress progress(file, shown);
            progress.Show(first);
            progress.Show(std::nullopt); // nothing to say: the line stays
            progress.Show(second);
        }
        // The shorter line blanks out what the longer one left behind.
        const std::string blanks(first.size() - second.size(), ' ');
        EXPECT_EQ(Written(file), shown ? "\r" + first + "\r" + second + blanks + "\n" : "");
        std::fclose(file);
    }
}

TEST(TerminalProgress, SweepLineOnlyAfterASecondAndRecordingLine) {
    EXPECT_EQ(SweepProgressLine(std::nullopt), std::nullopt);
    EXPECT_EQ(SweepProgressLine(SweepProgress{500'000, 1'000'000, 999ms}), std::nullopt);
    EXPECT_EQ(SweepProgressLine(SweepProgress{420'000, 1'000'000, 1500ms}),
              "Sweep: 420000 of 1000000 samples (42 %)");
    EXPECT_EQ(RecordingProgressLine(12'000, 1000, 0.0, 0, 0),
              "Recording: 12.0 s, 12000 samples, 0 gaps, 0 missed samples");
    EXPECT_EQ(RecordingProgressLine(12'500, 1000, 60.0, 1, 158),
              "Recording: 12.5 s of 60.0 s, 12500 samples, 1 gap, 158 missed samples");
}

class ProgressProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The calibrator without wait cycles, free running: 2 us per sample.
        m_config.nWaitCycles = 0;
        m_config.bStartWithDemo = 0;
        m_config.nSampleCount = 6000;
        m_config.nTriggerMode = 0;
        m_config.nTriggerSlope = 1;
        m_config.nTimeBasePos = 50;
        m_config.nYBasePos = 10;
        m_config.nCorrectionPos = 50;
        m_config.fSamplePeriod = 2.6f; // measured on a busy machine
        m_config.fTimeBase = 1.0f;
        m_config.nCursor1 = 409;
        m_config.nCursor2 = 82;
    }
    void WriteConfig() {
        const ConfigBytes bytes = EncodeConfiguration(m_config);
        QFile file(m_dir.filePath(QStringLiteral("zephtora.cfg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    ProgramRun Run(const QStringList& arguments, const std::function<void()>& inChild = {}) {
        WriteConfig();
        return RunProgram(arguments, ProgramDisplay::kNone, m_dir.path(), 60000, inChild);
    }

    QTemporaryDir m_dir;
    ConfigRecord m_config;
};

TEST_F(ProgressProgramTest, MeasureSpeedPrintsTheMeasuredPeriodAlone) {
    const ProgramRun run = Run({"--simulate", "--measure-speed"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // W + 2 bus cycles of 1 us, paced to real time: not the 2.6 of the file.
    const QStringList fields = run.out.split(' ');
    ASSERT_GE(fields.size(), 3) << run.out.toStdString();
    EXPECT_EQ(fields[0] + ' ' + fields[1], QStringLiteral("Sample period:"));
    EXPECT_NEAR(fields[2].toDouble(), 2.0, 0.1) << run.out.toStdString();
}

// 1,000,000 samples at 2 us: a sweep of about two seconds.
TEST_F(ProgressProgramTest, ALongSweepShowsItsProgressOnATerminalOnly) {
    m_config.nSampleCount = 1'000'000;
    const ProgramRun piped = Run({"--simulate", "--one-record", "--timeout", "30"});
    EXPECT_EQ(piped.status, 0) << piped.err.toStdString();
    EXPECT_FALSE(piped.err.contains(QStringLiteral("Sweep:"))) << piped.err.toStdString();

    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const ProgramRun onTerminal = Run({"--simulate", "--one-record", "--timeout", "30"},
                                      [slave] { dup2(slave, STDERR_FILENO); });
    EXPECT_EQ(onTerminal.status, 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string terminal;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        terminal.append(buffer, static_cast<std::size_t>(n));
    close(master);
    close(slave);
    EXPECT_NE(terminal.find("Sweep: "), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("samples ("), std::string::npos) << terminal;
}

} // namespace
