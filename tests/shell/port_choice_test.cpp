// Which signal source the program starts on, and the change of source from
// the Tools menu.

#include "acquisition/port.h"
#include "acquisition/settings.h"
#include "frame/source_setting.h"
#include "platform/message_box.h"
#include "platform/priority.h"
#include "platform/simulated_converter.h"
#include "program_runner.h"
#include "resources/ids.h"
#include "resources/main_frame_resources.h"
#include "shell/scope_app.h"
#include "support/fake_port_system.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The profile of every test here lives in a folder of the test run's own.
void UsePrivateProfile() {
    // Static, so the folder is made once and stays until the test program ends; a folder per call
    // would vanish while QSettings still pointed to it. Both formats are redirected, because a
    // default QSettings uses the native one.
    static QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

// One refused command line. The name becomes part of the test's name, and the message is the whole
// line without the "zephtora: " in front.
struct PortRefusalCase {
    const char* name;
    QStringList arguments;
    const char* message;
};

class ProgramPortRefusal : public testing::TestWithParam<PortRefusalCase> {};

TEST_P(ProgramPortRefusal, NamesThePortAndWhyAndEndsWithAFailure) {
    const PortRefusalCase& c = GetParam();
    // On a machine that has this device the messages about a missing one would not come, so the
    // cases are skipped there.
    if (QFile::exists(QStringLiteral("/dev/parport0")))
        GTEST_SKIP() << "this machine has /dev/parport0";
    const ProgramRun run = RunProgram(c.arguments, ProgramDisplay::kOffscreen);
    EXPECT_EQ(run.status, 1);
    const QString line = QStringLiteral("zephtora: %1\n").arg(QString::fromUtf8(c.message));
    // The complete line must appear exactly once, so a message reported by two layers fails; other
    // text on the error output is let through.
    EXPECT_EQ(run.err.count(line), 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramPortRefusal,
    testing::Values(
        PortRefusalCase{
            "MissingDevice",
            {"--port", "/dev/parport0"},
            "/dev/parport0 does not exist (are the modules parport_pc and ppdev loaded? sudo "
            "modprobe -a parport_pc ppdev)"},
        PortRefusalCase{
            "MissingDeviceInARunWithoutWindow",
            {"--port", "/dev/parport0", "--one-record"},
            "/dev/parport0 does not exist (are the modules parport_pc and ppdev loaded? sudo "
            "modprobe -a parport_pc ppdev)"},
        PortRefusalCase{"NoPortName",
                        {"--port", "lpt1"},
                        "--port: \"lpt1\" names no port: give a device such as /dev/parport0 or "
                        "an I/O base such as 0x378 (at most 0xfbfd)"}),
    [](const testing::TestParamInfo<PortRefusalCase>& param) {
        // GoogleTest allows only letters, digits and underscores in these names, so new table
        // entries have to keep to them.
        return std::string(param.param.name);
    });

TEST(Program, HelpListsTheSourceOptions) {
    const ProgramRun help = RunProgram({"--help"});
    EXPECT_TRUE(help.out.contains("--port <port>")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--simulate")) << help.out.toStdString();
}

// Runs the choice of source against a fake machine with one parallel port: /dev/parport0 can be
// opened, and direct I/O is refused. The profile is emptied before each test, so a test sees only
// the choice it has saved itself.
class PortChoiceTest : public testing::Test {
  protected:
    void SetUp() override {
        UsePrivateProfile();
        QCoreApplication::setOrganizationName(QStringLiteral("Zephtora tests"));
        QCoreApplication::setApplicationName(QStringLiteral("port choice"));
        // A default QSettings finds its file by the organization and application names, so
        // clearing has to come after both are set.
        QSettings().clear();
        m_system.directError = EPERM;
        m_system.parports = {Parport("parport0", 0x378, std::nullopt, "/dev/parport0")};
        m_system.AddDevice("/dev/parport0");
    }
    void TearDown() override {
        // The live source and the backend belong to the whole process, so both are put back for
        // the next test. This happens while m_system still exists, since members go only after
        // TearDown.
        GrantPortAccess(SourceRequest::Simulated());
        SetPortBackend(m_previous);
    }

    LiveSource Start(const CommandLineOptions& options) {
        return SystemPortAccess(options, m_system, m_failure);
    }

    FakePortSystem m_system;
    std::string m_failure;
    // Read while the fixture is constructed, before SetUp or the test can install another backend.
    platform::PortBackend* m_previous = GetPortBackend();
};

TEST_F(PortChoiceTest, ThePortOnTheCommandLineComesFirstAndNeverFallsBack) {
    CommandLineOptions options;
    options.port = QStringLiteral("/dev/parport3");
    // The temporary QSettings lives until the end of this statement, and its destructor writes the
    // change out, so the start-up below finds it in the profile.
    SaveSourceSetting(*std::make_unique<QSettings>(), SourceRequest::Device("/dev/parport0"));
    Start(options);
    EXPECT_EQ(m_failure, "/dev/parport3 does not exist (are the modules parport_pc and ppdev "
                         "loaded? sudo modprobe -a parport_pc ppdev)");
    // One entry only: the remembered /dev/parport0 would have opened, but it is not even tried
    // once the named port has failed.
    EXPECT_EQ(m_system.log, (std::vector<std::string>{"open /dev/parport3"}));
}

TEST_F(PortChoiceTest, SimulateOnTheCommandLineOutranksTheProfile) {
    CommandLineOptions options;
    options.bSimulate = true;
    SaveSourceSetting(*std::make_unique<QSettings>(), SourceRequest::Device("/dev/parport0"));
    const LiveSource source = Start(options);
    EXPECT_EQ(m_failure, "");
    EXPECT_FALSE(source.bRealPort);
    EXPECT_EQ(source.description, "simulated converter (1 kHz calibrator)");
    EXPECT_EQ(m_system.log, (std::vector<std::string>{"simulated"}));
}

TEST_F(PortChoiceTest, TheProfilesChoiceOpensWhenItCan) {
    SaveSourceSetting(*std::make_unique<QSettings>(), SourceRequest::Device("/dev/parport0"));
    const LiveSource source = Start({});
    EXPECT_TRUE(source.bRealPort);
    EXPECT_EQ(source.description, "/dev/parport0");
    // The hint is for a remembered choice that could not be used, so it stays empty when the port
    // opens.
    EXPECT_EQ(source.hint, "");
}

TEST_F(PortChoiceTest, ARememberedPortThatIsGoneIsNamedAndTheSimulatedConverterRuns) {
    // Direct I/O fails in this fixture with EPERM, which makes this remembered port unusable.
    SaveSourceSetting(*std::make_unique<QSettings>(), SourceRequest::DirectIo(0xDC00));
    const LiveSource source = Start({});
    // A remembered port that is gone is no failure, unlike one named on the command line: the
    // start goes on with the simulated converter and the reason goes into the hint.
    EXPECT_EQ(m_failure, "");
    EXPECT_FALSE(source.bRealPort);
    EXPECT_EQ(source.description, "simulated converter (1 kHz calibrator)");
    EXPECT_NE(source.hint.find("port 0xdc00 (direct I/O): the system refused access"),
              std::string::npos)
        << source.hint;
    EXPECT_EQ(LivePortSource().source, PortSource::kSimulatedConverter);
}

TEST_F(PortChoiceTest, WithoutAnyChoiceTheAutomaticOrderRuns) {
    // The profile is empty after SetUp, so neither options nor memory decide. The device node
    // opens at the first attempt and nothing else is tried.
    const LiveSource source = Start({});
    EXPECT_EQ(source.description, "/dev/parport0");
    EXPECT_EQ(m_system.log, (std::vector<std::string>{"open /dev/parport0"}));
}

// Adds the application itself on top of the fake machine, with its message boxes recorded and its
// working directory in a temporary folder.
class AppPortTest : public PortChoiceTest {
  protected:
    void SetUp() override {
        // The private profile has to be in place before the application is made, or its settings
        // would come from the user's own.
        PortChoiceTest::SetUp();
        ResetProcessSettings();
        g_bMeasureSpeedAtStart = 0;
        ASSERT_TRUE(m_dir.isValid());
        // Remembered so that TearDown can leave the temporary folder before m_dir deletes it.
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        m_previousHandler = platform::SetMessageBoxHandler(
            [this](void*, const std::string& text, const std::string&, unsigned) {
                m_boxes.push_back(text);
                return platform::kIdOk;
            });
        // The application's own profile, as InitInstance names it, starts empty too.
        QSettings(QStringLiteral("Local AppWizard-Generated Applications"),
                  QString::fromUtf8(res::kAppTitle))
            .clear();
        m_app = std::make_unique<CScopeApp>();
        // Set before a test calls InitInstance, so that the start-up looks for ports on the fake
        // machine and not on the real one.
        m_app->m_pPortSystem = &m_system;
    }
    void TearDown() override {
        // The application goes first, while the message box handler, the working directory and the
        // fake ports it was given are still in place.
        m_app.reset();
        platform::SetMessageBoxHandler(m_previousHandler);
        QDir::setCurrent(m_previousDir);
        PortChoiceTest::TearDown();
    }

    platform::RecordingPriorityControl m_priorities;
    // Has to stay below m_priorities: members are built in the order declared and destroyed in
    // reverse, so the control it refers to exists for its whole life.
    platform::ScopedPriorityControl m_scopedPriorities{m_priorities};
    QTemporaryDir m_dir;
    std::unique_ptr<CScopeApp> m_app;
    std::vector<std::string> m_boxes;

  private:
    QString m_previousDir;
    platform::MessageBoxHandler m_previousHandler;
};

TEST_F(AppPortTest, APortNamedOnTheCommandLineThatCannotBeUsedEndsTheStartUp) {
    CommandLineOptions options;
    options.port = QStringLiteral("/dev/parport3");
    m_app->SetCommandLine(options);
    EXPECT_FALSE(m_app->InitInstance());
    EXPECT_EQ(m_app->ExitStatus(), 1);
    EXPECT_EQ(m_app->MainFrame(), nullptr); // no window was opened
}

TEST_F(AppPortTest, TheToolsChoiceTakesEffectAtOnceAndIsKept) {
    CommandLineOptions options;
    options.bSimulate = true;
    m_app->SetCommandLine(options);
    ASSERT_TRUE(m_app->InitInstance());
    EXPECT_EQ(m_app->ExitStatus(), 0);
    std::vector<std::string> offered;
    // Takes the place of the dialog: it is handed the list and the live source, and its return
    // value is the user's answer.
    m_app->m_promptSignalSource = [&](const std::vector<SourceOption>& options_,
                                      const SourceRequest& live) -> std::optional<SourceRequest> {
        for (const SourceOption& option : options_)
            offered.push_back(option.description);
        EXPECT_EQ(live, SourceRequest::Simulated());
        return SourceRequest::Device("/dev/parport0");
    };
    g_nWaitCycles = 0;
    // Goes through the menu's action and does not call the handler directly, so the connection
    // between the two is tested as well.
    m_app->MainFrame()->Action(ids::ID_SIGNAL_SOURCE)->trigger();

    // The one parallel port is offered twice, by its device and by its I/O base. The direct entry
    // is listed even though this machine refuses direct access.
    EXPECT_EQ(offered, (std::vector<std::string>{"simulated converter (1 kHz calibrator)",
                                                 "/dev/parport0", "LPT1 0x378 (direct I/O)"}));
    EXPECT_EQ(m_app->MainFrame()->SourceLabel()->text(),
              QStringLiteral("Signal source: /dev/parport0"));
    EXPECT_EQ(LivePortSource().live, SourceRequest::Device("/dev/parport0"));
    QSettings profile;
    // The dialog's choice replaces the profile's even in a run started with --simulate.
    EXPECT_EQ(LoadSourceSetting(profile), SourceRequest::Device("/dev/parport0"));
}

TEST_F(AppPortTest, ACancelledChoiceChangesNothing) {
    CommandLineOptions options;
    options.bSimulate = true;
    m_app->SetCommandLine(options);
    ASSERT_TRUE(m_app->InitInstance());
    m_app->m_promptSignalSource = [](const std::vector<SourceOption>&, const SourceRequest&) {
        // An empty optional is the answer of a cancelled dialog.
        return std::optional<SourceRequest>();
    };
    m_system.log.clear();
    m_app->OnSignalSource();
    EXPECT_EQ(LivePortSource().live, SourceRequest::Simulated());
    // An empty request means nothing was saved: neither the cancelled dialog nor --simulate at the
    // start leaves a trace in the profile.
    EXPECT_EQ(LoadSourceSetting(*std::make_unique<QSettings>()), SourceRequest{});
    // Building the list may leave entries in the log, but no port may be opened. rfind with
    // position 0 matches only at the start of the entry, so npos means it does not begin with
    // "open".
    for (const std::string& entry : m_system.log)
        EXPECT_EQ(entry.rfind("open", 0), std::string::npos) << entry;
}

} // namespace

namespace {

// The simulated converter's signal at start: --signal's, the calibrator
// with --simulate alone, else the one remembered from the window.
class SignalChoiceTest : public PortChoiceTest {
  protected:
    void TearDown() override {
        // The simulated signal outlives the fixture, so it is set back to the calibrator, or the
        // next test would start with this one's.
        platform::SetSimulatedSignal({});
        PortChoiceTest::TearDown();
    }
};

TEST_F(SignalChoiceTest, TheCommandLinesSignalOutranksTheRememberedOne) {
    SaveSignalSetting(*std::make_unique<QSettings>(), QStringLiteral("triangle:freq=5"));
    const CommandLineParse parse =
        ParseCommandLine({"zephtora", "--signal", "sine:freq=50,noise=0.01,seed=2"});
    ASSERT_FALSE(parse.bExitNow) << parse.text.toStdString();
    EXPECT_TRUE(parse.options.bSimulate); // --signal implies --simulate
    const LiveSource source = Start(parse.options);
    // The text is the complete form and not what was typed: vpp=4 and offset=2.5 were not given
    // and are filled in, ahead of the noise and the seed.
    EXPECT_EQ(platform::SimulatedSignalText(), "sine:freq=50,vpp=4,offset=2.5,noise=0.01,seed=2");
    EXPECT_EQ(source.description,
              "simulated converter (sine:freq=50,vpp=4,offset=2.5,noise=0.01,seed=2)");
    EXPECT_EQ(m_system.log, (std::vector<std::string>{"simulated"}));
}

TEST_F(SignalChoiceTest, SimulateAloneKeepsTheCalibrator) {
    SaveSignalSetting(*std::make_unique<QSettings>(), QStringLiteral("triangle:freq=5"));
    // A signal left over from earlier, so that the empty text below shows a reset and not just an
    // untouched start. Its factory yields no input; only the text matters here.
    platform::SetSimulatedSignal(
        {"square", [] { return std::unique_ptr<platform::AnalogInput>(); }});
    CommandLineOptions options;
    options.bSimulate = true;
    const LiveSource source = Start(options);
    // An empty text stands for the calibrator.
    EXPECT_EQ(platform::SimulatedSignalText(), "");
    EXPECT_EQ(source.description, "simulated converter (1 kHz calibrator)");
}

TEST_F(SignalChoiceTest, WithoutOptionsTheRememberedSignalComesBack) {
    // The source must be remembered along with the signal; with no source saved the automatic
    // order would open /dev/parport0 and no simulated signal would be used.
    SaveSourceSetting(*std::make_unique<QSettings>(), SourceRequest::Simulated());
    SaveSignalSetting(*std::make_unique<QSettings>(), QStringLiteral("triangle:freq=5"));
    const LiveSource source = Start({});
    EXPECT_EQ(platform::SimulatedSignalText(), "triangle:freq=5,vpp=4,offset=2.5");
    EXPECT_EQ(source.description, "simulated converter (triangle:freq=5,vpp=4,offset=2.5)");
    EXPECT_EQ(source.hint, "");
}

TEST_F(SignalChoiceTest, ARememberedRecordingThatIsGoneLeavesTheCalibratorAndSaysWhy) {
    SaveSourceSetting(*std::make_unique<QSettings>(), SourceRequest::Simulated());
    SaveSignalSetting(*std::make_unique<QSettings>(), QStringLiteral("wav:/nonexistent/gone.wav"));
    const LiveSource source = Start({});
    // The signal that cannot be used is dropped as a whole; the converter runs on the calibrator
    // and only the hint tells of the file.
    EXPECT_EQ(platform::SimulatedSignalText(), "");
    EXPECT_EQ(source.description, "simulated converter (1 kHz calibrator)");
    EXPECT_NE(source.hint.find("The simulated signal chosen last time cannot be used:\nwav: "
                               "/nonexistent/gone.wav"),
              std::string::npos)
        << source.hint;
}

TEST(SignalOption, ABadSignalIsAUsageErrorNamingTheBadPart) {
    struct Case {
        QStringList arguments;
        // The start of the expected message. For the missing recording it ends after the file's
        // name, as the reason that follows is not pinned down.
        const char* said;
    };
    const Case cases[] = {
        {{"--signal", "sine:freq=0"},
         "zephtora: --signal: freq wants a number of hertz above 0 (at most 1e9), not \"0\"."},
        {{"--signal", "noise=0.1"}, "zephtora: --signal: \"noise=0.1\" is no signal"},
        {{"--signal", "sine", "--port", "0x378"},
         "zephtora: --port and --signal choose two different sources; give one."},
        {{"--signal", "wav:/nonexistent/gone.wav"},
         "zephtora: --signal: wav: /nonexistent/gone.wav: "},
    };
    for (const Case& c : cases) {
        const CommandLineParse parse = ParseCommandLine(QStringList{"zephtora"} + c.arguments);
        EXPECT_TRUE(parse.bExitNow) << c.said;
        EXPECT_EQ(parse.exitStatus, kExitUsage) << c.said;
        EXPECT_TRUE(parse.text.startsWith(QString::fromUtf8(c.said))) << parse.text.toStdString();
        // No line end at all is allowed here, not even after the message.
        EXPECT_FALSE(parse.text.contains(QLatin1Char('\n'))) << parse.text.toStdString();
    }
}

class AppSignalTest : public AppPortTest {
  protected:
    void TearDown() override {
        // The application is taken down first, so its signal is reset only when it no longer runs.
        AppPortTest::TearDown();
        platform::SetSimulatedSignal({});
    }
    // The dialog's answer: the simulated converter with signal.
    void Answer(const QString& signal) {
        // The answer has two parts: the signal is left in m_chosenSignal and the source is
        // returned. The signal is captured by value, because the function is called long after
        // Answer has returned.
        m_app->m_promptSignalSource = [this, signal](const std::vector<SourceOption>&,
                                                     const SourceRequest&) {
            m_app->m_chosenSignal = signal;
            return std::optional<SourceRequest>(SourceRequest::Simulated());
        };
    }
    // How many simulated converters were made (the list's probes aside).
    long ConvertersMade() const {
        // Compares whole entries, so only those that read exactly "simulated" count.
        return std::count(m_system.log.begin(), m_system.log.end(), "simulated");
    }
};

TEST_F(AppSignalTest, TheDialogsSignalTakesEffectAtOnceAndIsKept) {
    CommandLineOptions options;
    options.bSimulate = true;
    m_app->SetCommandLine(options);
    ASSERT_TRUE(m_app->InitInstance());
    // Drops the entries of the start-up, so the count below is the dialog's alone.
    m_system.log.clear();

    Answer(QStringLiteral("square:freq=100,vpp=4,offset=2.5,duty=10"));
    m_app->OnSignalSource();
    EXPECT_EQ(platform::SimulatedSignalText(), "square:freq=100,vpp=4,offset=2.5,duty=10");
    // The source is the simulated converter before and after; the changed signal alone is reason
    // enough to make a new one.
    EXPECT_EQ(ConvertersMade(), 1); // made again
    EXPECT_EQ(m_app->MainFrame()->SourceLabel()->text(),
              QStringLiteral("Signal source: simulated converter "
                             "(square:freq=100,vpp=4,offset=2.5,duty=10)"));
    QSettings profile;
    EXPECT_EQ(LoadSignalSetting(profile),
              QStringLiteral("square:freq=100,vpp=4,offset=2.5,duty=10"));
    EXPECT_EQ(LoadSourceSetting(profile), SourceRequest::Simulated());

    // The same answer again changes nothing.
    m_system.log.clear();
    // Answer's function is still in place and gives the same signal. With source and signal both
    // unchanged no converter is made, so the running one is kept.
    m_app->OnSignalSource();
    EXPECT_EQ(ConvertersMade(), 0);

    // Back to the calibrator.
    Answer(QStringLiteral("calibrator"));
    m_system.log.clear();
    m_app->OnSignalSource();
    EXPECT_EQ(platform::SimulatedSignalText(), "");
    EXPECT_EQ(ConvertersMade(), 1);
    // Going back to the calibrator removes the entry from the profile and does not store an empty
    // text or the word.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("Settings/SimulatedSignal")));
}

TEST_F(AppSignalTest, ARecordingThatCannotBeReplayedIsSaidAndTheSignalStays) {
    CommandLineOptions options;
    options.bSimulate = true;
    m_app->SetCommandLine(options);
    ASSERT_TRUE(m_app->InitInstance());
    Answer(QStringLiteral("wav:/nonexistent/gone.wav"));
    m_app->OnSignalSource();
    // The signal in use stays in use: the start was the calibrator, so the text is still empty.
    EXPECT_EQ(platform::SimulatedSignalText(), "");
    // The user is told once, in a box naming the file, and the refused signal is not saved for the
    // next start.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("wav: /nonexistent/gone.wav"), std::string::npos) << m_boxes[0];
    EXPECT_FALSE(QSettings().contains(QStringLiteral("Settings/SimulatedSignal")));
}

} // namespace
