// --record: a recording from a shell, without a window.

#include "acquisition/port.h"
#include "acquisition/settings.h"
#include "platform/priority.h"
#include "program_paths.h"
#include "program_runner.h"
#include "shell/batch_run.h"
#include "shell/command_line.h"
#include "shell/scope_app.h"
#include "storage/recording_codes.h"
#include "storage/wav_reader.h"
#include "support/fake_ppdev.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <filesystem>

namespace {

std::unique_ptr<storage::WavRecording> OpenRecording(const QString& file) {
    std::string error;
    auto rec = storage::WavRecording::Open(std::filesystem::path(file.toStdString()), &error);
    EXPECT_TRUE(rec) << error;
    return rec;
}

TEST(RecordProgram, RecordsForTheDurationAndPrintsOneSummaryLine) {
    QTemporaryDir folder;
    const QString file = folder.filePath("rec.wav");
    const ProgramRun run =
        RunProgram({"--simulate", "--record", file, "--rate", "1000", "--duration", "0.05"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("50 samples, 0.050 s, ")) << run.out.toStdString();
    // The gaps and the samples filled in their places (machine-dependent).
    EXPECT_TRUE(QRegularExpression(QStringLiteral(", \\d+ gaps?, \\d+ missed samples?\n$"))
                    .match(run.out)
                    .hasMatch())
        << run.out.toStdString();
    EXPECT_EQ(run.out.count('\n'), 1);
    auto rec = OpenRecording(file);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->SampleCount(), 50u);
    EXPECT_EQ(rec->SampleRate(), 1000u);
    EXPECT_EQ(rec->Source(), "simulated converter (1 kHz calibrator)");
    EXPECT_TRUE(rec->HasScale());
    EXPECT_TRUE(QString::fromStdString(rec->Software()).startsWith("Zephtora "));
    // The line's counts are the file's: its gaps as cue ranges.
    uint64_t missed = 0;
    for (const SampleGap& gap : rec->Gaps())
        missed += gap.count;
    EXPECT_TRUE(run.out.endsWith(
        QString::fromStdString(", " + GapCountsText(rec->Gaps().size(), missed) + "\n")))
        << run.out.toStdString();
}

TEST(RecordProgram, BadRatesAndPathsGetOneLineAndTheirStatus) {
    QTemporaryDir folder;
    const QString file = folder.filePath("rec.wav");
    struct Case {
        QStringList arguments;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--record", file, "--rate", "0"}, 2, "--rate"},
        {{"--record", file, "--rate", "fast"}, 2, "fast"},
        {{"--record", file, "--rate", "9000000"}, 2, "faster than the converter allows"},
        {{"--record", file, "--duration", "-1"}, 2, "--duration"},
        {{"--rate", "100"}, 2, "belong to --record"},
        {{"--record", file, "--measure"}, 2, "on its own"},
        {{"--record", folder.filePath("no/such/folder/rec.wav")}, 1, "no/such/folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = RunProgram(QStringList{"--simulate"} + c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

// Without a duration it records until it is told to stop, and then ends as
// it would at the end of one: the summary, a complete file, status 0.
TEST(RecordProgram, SigtermEndsARecordingCleanly) {
    QTemporaryDir folder;
    const QString file = folder.filePath("rec.wav");
    const ProgramEnvironment environment;
    QProcess program;
    environment.ApplyTo(program);
    program.setWorkingDirectory(folder.path());
    program.start(ProgramPath(), {"--simulate", "--record", file, "--rate", "2000"});
    ASSERT_TRUE(program.waitForStarted());
    // The header is written at the start, the samples within half a second.
    for (int i = 0; i < 6000 && program.state() == QProcess::Running; ++i) {
        if (QFileInfo(file).size() > 1000)
            break;
        QThread::msleep(10);
    }
    ASSERT_EQ(program.state(), QProcess::Running);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    auto rec = OpenRecording(file);
    ASSERT_TRUE(rec);
    EXPECT_GT(rec->SampleCount(), 0u);
    EXPECT_TRUE(out.startsWith(QString::number(rec->SampleCount()) + " samples, "))
        << out.toStdString();
}

// The card goes after 3000 reads of a recording: the recording ends there
// with every sample read before it (header up to date), and the run fails
// with a line that names the port and the error. In this process, on a
// ppdev port that is a fake.
TEST(RecordOnAFailingPort, EndsWithStatusOneNamingThePortAndKeepsTheGoodSamples) {
    ResetProcessSettings();
    g_bMeasureSpeedAtStart = 0;
    platform::RecordingPriorityControl priorities;
    platform::ScopedPriorityControl usePriorities(priorities);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(folder.path());
    platform::PortBackend* previousBackend = GetPortBackend();
    const auto device = std::make_shared<FakePpdevDevice>();
    device->reads[platform::PpdevRequest::kReadData] = 0x5A;
    platform::PpdevOpenResult opened = platform::OpenPpdevPort("/dev/parport0", FakeIo(device));
    ASSERT_TRUE(opened.port) << opened.refusal;

    CommandLineOptions options;
    options.record = folder.filePath(QStringLiteral("rec.wav"));
    options.recordRate = 100'000;
    options.recordSeconds = 1.0;
    BatchOutcome outcome;
    {
        CScopeApp app;
        app.SetCommandLine(options);
        app.m_portAccessStep = [&] {
            SetPortBackend(opened.port.get());
            return LiveSource{true, "/dev/parport0", ""};
        };
        ASSERT_TRUE(app.InitInstance());
        device->readsBeforeGone = 3000;
        outcome = BatchRecord(app, options);
    }
    SetPortBackend(previousBackend);
    QDir::setCurrent(previousDir);

    EXPECT_EQ(outcome.status, kExitFailure);
    EXPECT_EQ(outcome.error.toStdString(),
              "recording stopped: /dev/parport0: PPRDATA failed (No such device)");
    auto rec = OpenRecording(options.record);
    ASSERT_TRUE(rec);
    // The 3000 conversions read, and the places of any deadlines a busy
    // machine made the roll miss, filled with the last good code.
    uint64_t missed = 0;
    for (const SampleGap& gap : rec->Gaps())
        missed += gap.count;
    EXPECT_EQ(rec->SampleCount(), 3000u + missed);
    const auto codes = AllCodes(*rec);
    EXPECT_EQ(static_cast<uint64_t>(std::count(codes.begin(), codes.end(), uint8_t{0x5A})),
              3000u + missed);
}

} // namespace
