// The privileged part of the start-up: the source is settled, then what the
// port needed is given up before the toolkit loads anything (a sudo run
// becomes its user, a root login keeps only its reach to files); and the list
// of port candidates a user can print without a window.

#include "acquisition/port.h"
#include "platform/privileges_switch.h"
#include "program_runner.h"
#include "shell/privileged_start.h"
#include "support/fake_port_system.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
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

// Runs body in a child process, so that the test program keeps what it has;
// the child's exit status is body's answer.
int InChild(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(body() ? 0 : 1);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

const passwd* Nobody() {
    return ::getpwnam("nobody");
}

bool Root() {
    return ::geteuid() == 0;
}

void SetInvoker(std::optional<uid_t> uid, std::optional<gid_t> gid) {
    for (const char* name : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"})
        ::unsetenv(name);
    if (uid)
        ::setenv("SUDO_UID", std::to_string(*uid).c_str(), 1);
    if (gid)
        ::setenv("SUDO_GID", std::to_string(*gid).c_str(), 1);
}

SettledSource SettleDirectIoAt0x378() {
    FakePortSystem system;
    system.directError = 0;
    system.parports = {Parport("parport0", 0x378, std::nullopt, "")};
    CommandLineOptions options;
    options.port = QStringLiteral("0x378");
    return SettleSourceThenDropPrivileges(options, system);
}

bool PortLive(const SettledSource& settled) {
    return settled.failure.empty() && settled.dropError == 0 && settled.source.bRealPort &&
           settled.source.description == "LPT1 0x378 (direct I/O)";
}

// A root login (or an ordinary user) has no one to become: the port is live,
// uid stays, and of root's capabilities only those that reach files are left.
TEST(SettleSourceThenDropPrivileges, ARootLoginKeepsOnlyTheCapabilitiesThatReachFiles) {
    const bool root = Root();
    EXPECT_EQ(InChild([root] {
                  SetInvoker(std::nullopt, std::nullopt);
                  const SettledSource settled = SettleDirectIoAt0x378();
                  const auto caps = platform::ProcessCapabilities();
                  const uint64_t kept = root ? platform::kRootFileCapabilities : 0;
                  return PortLive(settled) && caps && caps->effective == kept &&
                         caps->permitted == kept && caps->inheritable == 0 && caps->ambient == 0 &&
                         (!root || (caps->bounding & ~kept) == 0) &&
                         settled.privileges == (root ? platform::PrivilegeOutcome::kRootLogin
                                                     : platform::PrivilegeOutcome::kUnprivileged) &&
                         ::geteuid() == (root ? 0u : ::getuid());
              }),
              0);
}

// Through sudo: the port is granted as root, then the process is the user
// who asked, with no id of root's and no capability left.
TEST(SettleSourceThenDropPrivileges, ASudoRunBecomesTheUserWhoAskedForGood) {
    if (!Root() || !Nobody())
        GTEST_SKIP() << "needs root and a user nobody";
    const uid_t uid = Nobody()->pw_uid;
    const gid_t gid = Nobody()->pw_gid;
    const std::string home = Nobody()->pw_dir;
    EXPECT_EQ(InChild([&] {
                  SetInvoker(uid, gid);
                  const SettledSource settled = SettleDirectIoAt0x378();
                  uid_t r = 0, e = 0, s = 0;
                  gid_t rg = 0, eg = 0, sg = 0;
                  ::getresuid(&r, &e, &s);
                  ::getresgid(&rg, &eg, &sg);
                  const auto caps = platform::ProcessCapabilities();
                  const char* homeNow = std::getenv("HOME");
                  return PortLive(settled) &&
                         settled.privileges == platform::PrivilegeOutcome::kInvokingUser &&
                         r == uid && e == uid && s == uid && rg == gid && eg == gid && sg == gid &&
                         caps && caps->effective == 0 && caps->permitted == 0 &&
                         ::setresuid(0, 0, 0) != 0 && homeNow && home == homeNow;
              }),
              0);
}

QString StatusField(qint64 pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field) + ':'))
            return QString::fromLatin1(line.mid(static_cast<qsizetype>(std::strlen(field)) + 1))
                .simplified();
    }
    return {};
}

// The program as started, root or not, with or without an invoking user.
// Where the program runs: a folder, the environment, and whom sudo names.
struct StartedProgram {
    QProcessEnvironment env;
    QString folder;
};

StartedProgram ProgramIn(const QString& folder, std::optional<uid_t> invoker) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
    for (const char* name : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"})
        env.remove(QString::fromLatin1(name));
    if (invoker) {
        env.insert(QStringLiteral("SUDO_UID"), QString::number(*invoker));
        env.insert(QStringLiteral("SUDO_GID"), QString::number(Nobody()->pw_gid));
    }
    return {env, folder};
}

struct PluginCase {
    const char* name;
    bool sudo; // started through sudo by nobody, else as the test runs
};

class ProgramPrivileges : public testing::TestWithParam<PluginCase> {};

// By the time the toolkit has loaded its platform plugin (the first code a
// user's QT_PLUGIN_PATH could supply), a sudo run is its user with no
// capability, a root login holds the file capabilities alone (never
// CAP_SYS_RAWIO), and anyone else holds none.
TEST_P(ProgramPrivileges, AreGivenUpOnceTheToolkitHasLoadedItsPlugin) {
    if (GetParam().sudo && (!Root() || !Nobody()))
        GTEST_SKIP() << "needs root and a user nobody";
    QTemporaryDir scratch;
    const std::optional<uid_t> invoker =
        GetParam().sudo ? std::optional<uid_t>(Nobody()->pw_uid) : std::nullopt;
    if (invoker) {
        ASSERT_EQ(::chown(scratch.path().toLocal8Bit().constData(), *invoker, Nobody()->pw_gid), 0);
    }
    const StartedProgram started = ProgramIn(scratch.path(), invoker);
    QProcess process;
    process.setProcessEnvironment(started.env);
    process.setWorkingDirectory(started.folder);
    process.start(ProgramPath(), {QStringLiteral("--simulate")});
    ASSERT_TRUE(process.waitForStarted());
    const qint64 pid = process.processId();
    // A read of the maps races with the start-up's own mapping and can miss a
    // line, so the one sighting of the plugin is what counts: no second look.
    const QDeadlineTimer deadline(60000);
    bool loaded = false;
    while (!(loaded = MapsAPlatformPlugin(pid)) && !deadline.hasExpired() &&
           process.state() == QProcess::Running)
        QThread::msleep(5);
    const auto caps = CapabilitiesOf(pid);
    const QString uids = StatusField(pid, "Uid");
    const QString gids = StatusField(pid, "Gid");
    process.kill();
    process.waitForFinished();
    ASSERT_TRUE(loaded) << "the program did not load its platform plugin: "
                        << process.readAllStandardError().toStdString();
    ASSERT_TRUE(caps);
    const uint64_t kept = Root() && !invoker ? platform::kRootFileCapabilities : 0;
    EXPECT_EQ(caps->effective, kept);
    EXPECT_EQ(caps->permitted, kept);
    EXPECT_EQ(caps->inheritable, 0u);
    EXPECT_EQ(caps->ambient, 0u);
    if (invoker) {
        const QString id = QString::number(*invoker);
        EXPECT_EQ(uids, QStringList(4, id).join(' '));
        EXPECT_EQ(gids, QStringList(4, QString::number(Nobody()->pw_gid)).join(' '));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramPrivileges,
                         testing::Values(PluginCase{"AsStarted", false},
                                         PluginCase{"ThroughSudo", true}),
                         [](const testing::TestParamInfo<PluginCase>& param) {
                             return std::string(param.param.name);
                         });

ProgramRun RunIn(const StartedProgram& started, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(started.env);
    process.setWorkingDirectory(started.folder);
    process.start(ProgramPath(), arguments);
    ProgramRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

uid_t OwnerOf(const QString& path) {
    struct stat status {};
    return ::stat(path.toLocal8Bit().constData(), &status) == 0 ? status.st_uid
                                                                : static_cast<uid_t>(-1);
}

// A sudo run writes as its user: the file in the user's folder is theirs.
TEST(ProgramPrivileges, ASudoRunWritesItsOutputAsTheUser) {
    if (!Root() || !Nobody())
        GTEST_SKIP() << "needs root and a user nobody";
    QTemporaryDir scratch;
    const uid_t nobody = Nobody()->pw_uid;
    ASSERT_EQ(::chown(scratch.path().toLocal8Bit().constData(), nobody, Nobody()->pw_gid), 0);
    const ProgramRun run = RunIn(ProgramIn(scratch.path(), nobody),
                                 {QStringLiteral("--simulate"), QStringLiteral("--one-record"),
                                  QStringLiteral("--export-csv"), QStringLiteral("sweep.csv")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(OwnerOf(scratch.filePath(QStringLiteral("sweep.csv"))), nobody);
}

// A root login keeps root's reach into folders it does not own: an output in
// another user's folder (mode 755) is written, not refused.
TEST(ProgramPrivileges, ARootLoginStillWritesIntoAFolderItDoesNotOwn) {
    if (!Root() || !Nobody())
        GTEST_SKIP() << "needs root and a user nobody";
    QTemporaryDir scratch;
    const QByteArray folder = scratch.path().toLocal8Bit();
    ASSERT_EQ(::chown(folder.constData(), Nobody()->pw_uid, Nobody()->pw_gid), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    const ProgramRun run = RunIn(ProgramIn(scratch.path(), std::nullopt),
                                 {QStringLiteral("--simulate"), QStringLiteral("--one-record"),
                                  QStringLiteral("--export-csv"), QStringLiteral("sweep.csv")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(scratch.filePath(QStringLiteral("sweep.csv"))));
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

std::string ListedLine(FakePortSystem& system, std::size_t index) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    if (!out)
        return {};
    ListPorts(system, out);
    std::fclose(out);
    const QStringList lines = QString::fromUtf8(text, static_cast<qsizetype>(size)).split('\n');
    std::free(text);
    return index < static_cast<std::size_t>(lines.size()) ? lines[index].toStdString() : "";
}

TEST(ListPorts, SaysWhetherALegacyPortHasAnEcr) {
    for (const bool ecr : {false, true}) {
        FakePortSystem system;
        system.directError = 0;
        system.parports = {Parport("parport0", 0x378, std::nullopt, "")};
        if (ecr)
            system.ecrBases = {0x378};
        EXPECT_EQ(ListedLine(system, 1),
                  ecr ? "0x378\tdirect I/O\tusable; ECR found at 0x77a"
                      : "0x378\tdirect I/O\tusable; no ECR: the data direction is set by the "
                        "control register alone");
    }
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
