// The privileged part of the start-up: the source is settled, then every
// capability is given up before the toolkit loads anything; and the list of
// port candidates a user can print without a window.

#include "acquisition/port.h"
#include "platform/privileges.h"
#include "program_runner.h"
#include "shell/privileged_start.h"
#include "support/fake_port_system.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::optional<platform::CapabilitySets> CapabilitiesOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    return platform::ParseCapabilitySets(status.readAll().toStdString());
}

bool MapsAPlatformPlugin(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("platforms/libq");
}

// In a child process, so that the test program keeps what it has: a
// direct-I/O port is granted and live, and afterwards no capability is left.
TEST(SettleSourceThenDropPrivileges, GrantsThePortAndThenHoldsNoCapability) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FakePortSystem system;
        system.directError = 0;
        system.parports = {Parport("parport0", 0x378, std::nullopt, "")};
        CommandLineOptions options;
        options.port = QStringLiteral("0x378");
        const SettledSource settled = SettleSourceThenDropPrivileges(options, system);
        const auto caps = platform::ProcessCapabilities();
        const bool ok = settled.failure.empty() && settled.dropError == 0 &&
                        settled.source.bRealPort &&
                        settled.source.description == "LPT1 0x378 (direct I/O)" && caps &&
                        caps->effective == 0 && caps->permitted == 0 && caps->inheritable == 0 &&
                        caps->ambient == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The program as started: by the time the toolkit has loaded its platform
// plugin (the first code a user's QT_PLUGIN_PATH could supply), the process
// holds no capability. Run as root, it starts with all of them.
TEST(ProgramPrivileges, NoCapabilityIsLeftOnceTheToolkitHasLoadedItsPlugin) {
    QTemporaryDir scratch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(scratch.path());
    process.start(QStringLiteral(ZT_PROGRAM_PATH), {QStringLiteral("--simulate")});
    ASSERT_TRUE(process.waitForStarted());
    const qint64 pid = process.processId();
    const QDeadlineTimer deadline(60000);
    while (!MapsAPlatformPlugin(pid) && !deadline.hasExpired() &&
           process.state() == QProcess::Running)
        QThread::msleep(5);
    const bool loaded = MapsAPlatformPlugin(pid);
    const auto caps = CapabilitiesOf(pid);
    process.kill();
    process.waitForFinished();
    ASSERT_TRUE(loaded) << "the program did not load its platform plugin";
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->effective, 0u);
    EXPECT_EQ(caps->permitted, 0u);
    EXPECT_EQ(caps->inheritable, 0u);
    EXPECT_EQ(caps->ambient, 0u);
}

TEST(ListPorts, PrintsEveryCandidateWithItsStateOneALine) {
    FakePortSystem system;
    system.directError = EPERM;
    system.parports = {Parport("parport0", 0xDC00, 0xD880, "/dev/parport0")};
    system.AddDevice("/dev/parport0")->otherDeviceRegistered = true;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ListPorts(system, out), 0);
    std::fclose(out);
    const QStringList lines = QString::fromUtf8(text, static_cast<qsizetype>(size)).split('\n');
    std::free(text);
    ASSERT_EQ(lines.size(), 5); // four candidates and the end of the last line
    EXPECT_EQ(lines[0], QStringLiteral("simulate\tsimulated converter (1 kHz calibrator)\tusable"));
    EXPECT_TRUE(lines[1].startsWith(
        QStringLiteral("/dev/parport0\tppdev\t/dev/parport0 is registered by another driver")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("0xdc00\tdirect I/O\tport 0xdc00 (direct I/O): "
                                                   "the system refused access")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("0x378\tdirect I/O\tthe kernel lists no port")))
        << lines[3].toStdString();
    EXPECT_EQ(lines[4], QString());
}

TEST(ListPorts, TheProgramListsWithoutADisplayAndEndsWithSuccess) {
    const ProgramRun run = RunProgram({QStringLiteral("--list-ports")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("simulate\t")));
    bool lpt1 = false;
    for (const QString& line : lines) {
        EXPECT_EQ(line.count('\t'), 2) << line.toStdString(); // name, kind, state
        lpt1 |= line.startsWith(QStringLiteral("0x378\tdirect I/O\t"));
    }
    EXPECT_TRUE(lpt1) << run.out.toStdString();
}

} // namespace
