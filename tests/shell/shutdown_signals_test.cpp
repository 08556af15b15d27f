#include "frame/config_file.h"
#include "program_paths.h"
#include "shell/shutdown_signals.h"
#include "support/program_environment.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// In this process: each signal reaches the user-interface thread, which closes
// an open modal dialog first and only then runs the exit.
TEST(ShutdownSignals, CloseTheModalDialogThenExitOnTheUserInterfaceThread) {
    int exits = 0;
    bool dialogOpenAtExit = false;
    WatchTerminationSignals([&] {
        ++exits;
        dialogOpenAtExit = QApplication::activeModalWidget() != nullptr;
    });
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const int before = exits;
        QDialog dialog;
        QTimer::singleShot(0, [signal] { std::raise(signal); });
        // The dialog's own loop runs until the signal closes it; the exit comes after.
        dialog.exec();
        for (int i = 0; i < 1000 && exits == before; ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        EXPECT_EQ(exits, before + 1) << strsignal(signal);
        EXPECT_FALSE(dialogOpenAtExit) << strsignal(signal);
    }
}

// The process's caught-signals mask (bit n - 1 for signal n), 0 when it
// cannot be read.
qulonglong CaughtSignals(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

// Whether the process has handlers for all three termination signals. The
// program installs them one after another: a look that sees only the first
// ones may send a signal that still has its inherited disposition, which ends
// the program at once, or is lost where the parent ignores it (a run under
// nohup ignores SIGHUP).
bool CatchesAllTerminationSignals(qint64 pid) {
    const qulonglong caught = CaughtSignals(pid);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (((caught >> (signal - 1)) & 1u) == 0)
            return false;
    }
    return true;
}

// Waits (up to a minute) until the running program has started watching the
// termination signals; false when it never did or ended first.
bool WaitUntilWatching(const QProcess& program) {
    for (int i = 0; i < 6000 && program.state() == QProcess::Running; ++i) {
        if (CatchesAllTerminationSignals(program.processId()))
            return true;
        QThread::msleep(10);
    }
    return false;
}

// The program with a window on Qt's offscreen platform, in a folder of its
// own with a configuration that is changed at exit (the time base is replaced
// by the slider's value) and saved then, and an empty profile of its own.
class ProgramSignal : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_environment.IsValid());
        ConfigRecord record;
        record.nWaitCycles = 1;
        record.nSampleCount = 6000;
        record.nTriggerLevel = 26;
        record.nTriggerMode = 1;
        record.nTriggerSlope = 1;
        record.nTimeBasePos = 25; // 50 / 25: two pixels per sample
        record.nYBasePos = 10;
        record.nCorrectionPos = 50;
        record.fSamplePeriod = 2.0f;
        record.fTimeBase = 7.0f; // replaced by the slider's value, then saved
        record.nCursor1 = 123;
        record.bSaveConfigOnExit = 1;
        record.bStartWithDemo = 1;
        const ConfigBytes bytes = EncodeConfiguration(record);
        QFile file(ConfigPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    QString ConfigPath() const { return m_dir.filePath(QString::fromLatin1(kConfigFileName)); }

    // Starts the program, then sends it the signal once it watches them,
    // and expects a normal end with the changed configuration saved.
    void SignalItOnceItWatches() {
        QProcess program;
        program.setWorkingDirectory(m_dir.path());
        m_environment.ApplyTo(program);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(ProgramPath(), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        const bool watching = WaitUntilWatching(program);
        if (!watching)
            program.kill();
        ASSERT_TRUE(watching) << "the program never started watching the signals";

        ::kill(static_cast<pid_t>(program.processId()), GetParam());
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);

        QFile file(ConfigPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        ASSERT_EQ(saved.size(), static_cast<qsizetype>(kConfigFileSize));
        ConfigRecord loaded;
        DecodeConfiguration(std::span(reinterpret_cast<const uint8_t*>(saved.data()), saved.size()),
                            loaded);
        EXPECT_EQ(loaded.fTimeBase, 2.0f) << "the file was not written at exit";
        EXPECT_EQ(loaded.nCursor1, 123);
        EXPECT_EQ(loaded.nTimeBasePos, 25);
    }

    QTemporaryDir m_dir;
    ProgramEnvironment m_environment{ProgramDisplay::kOffscreen};
};

// The real program, sent the signal while it runs, saves its changed settings
// and ends normally.
TEST_P(ProgramSignal, SavesTheConfigurationAndExitsNormally) {
    SignalItOnceItWatches();
}

// The start-up's box waits for a click nobody gives (the source remembered
// in the profile cannot be used): the signals are watched all the same, and
// one closes the box, lets the start-up finish and ends the program as
// File > Exit does.
TEST_P(ProgramSignal, EndsCleanlyWhileAStartUpBoxWaits) {
    {
        QSettings profile(m_environment.ProfileFile(), QSettings::IniFormat);
        profile.setValue(QStringLiteral("Settings/SignalSource"),
                         QStringLiteral("/dev/zephtora-test-no-such-port"));
    }
    SignalItOnceItWatches();
}

// A socket holds the port of the server the profile remembers: the program
// says so beside its window and starts all the same, watching the signals.
TEST_P(ProgramSignal, ATakenServerPortDoesNotHoldTheStartUp) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    {
        QSettings profile(m_environment.ProfileFile(), QSettings::IniFormat);
        profile.setValue(QStringLiteral("Remote/Enabled"), true);
        profile.setValue(QStringLiteral("Remote/Address"), QStringLiteral("127.0.0.1"));
        profile.setValue(QStringLiteral("Remote/Port"), ntohs(address.sin_port));
    }
    SignalItOnceItWatches();
    ::close(holder);
}

// A run without a window, told to stop while it waits for a sweep that does
// does not end in time: the sweep stops, nothing is written (the older CSV stays, no
// temporary is left), one line says why, and the status is 4.
TEST(BatchSignal, StopsTheSweepWritesNothingAndEndsWithStatusFour) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ConfigRecord record;
    // A sweep of many minutes: 1,000,000 samples of 52 bus cycles, each the
    // mean of 64 conversions, behind the hardware trigger. A sweep of only a
    // minute could end first on a loaded machine under a sanitizer.
    record.nWaitCycles = 50;
    record.nSampleCount = 1'000'000;
    record.nTriggerLevel = 26;
    record.nTriggerMode = 2;
    record.nTriggerSlope = 1;
    record.nTimeBasePos = 50;
    record.nYBasePos = 10;
    record.nCorrectionPos = 50;
    record.fSamplePeriod = 3.0f;
    record.fTimeBase = 1.0f;
    const ConfigBytes bytes = EncodeConfiguration(record);
    {
        QFile file(dir.filePath(QString::fromLatin1(kConfigFileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        QFile old(dir.filePath(QStringLiteral("sweep.csv")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QProcess program;
    program.setWorkingDirectory(dir.path());
    const ProgramEnvironment environment;
    environment.ApplyTo(program);
    program.start(ProgramPath(), {"--simulate", "--acquire", "hires:64", "--export-csv",
                                  "sweep.csv", "--timeout", "600"});
    ASSERT_TRUE(program.waitForStarted(30000));
    const bool watching = WaitUntilWatching(program);
    ASSERT_TRUE(watching) << "the run never started watching the signals";
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 4);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(err.trimmed().count('\n'), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("SIGTERM")) << err.toStdString();
    QFile csv(dir.filePath(QStringLiteral("sweep.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"sweep.csv", "zephtora.cfg"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& c) {
                             return c.param == SIGTERM  ? std::string("SIGTERM")
                                    : c.param == SIGINT ? std::string("SIGINT")
                                                        : std::string("SIGHUP");
                         });

} // namespace
