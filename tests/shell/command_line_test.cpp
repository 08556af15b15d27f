/*
 * Feeds argument lists to the command-line parser and checks what comes back and what later
 * decisions make of it: batch run, server or window, which configuration file is used, and whether
 * Qt needs its offscreen platform. Most tests read either the filled options or, when bExitNow is
 * set, the exit status and text. Two tests change environment variables, which the whole process
 * shares, so each saves the old values first and puts them back before it ends.
 */
#include "shell/batch_run.h"
#include "shell/command_line.h"
#include "shell/scope_app.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

CommandLineParse Parse(QStringList arguments) {
    // The parser gets the list in the form of argv, with the program name first; without this the
    // first real argument would stand in the name's place.
    arguments.prepend(QStringLiteral("zephtora"));
    return ParseCommandLine(arguments);
}

TEST(CommandLine, NoArgumentsOpensTheWindow) {
    const CommandLineParse parsed = Parse({});
    EXPECT_FALSE(parsed.bExitNow);
    EXPECT_FALSE(parsed.options.IsBatchRun());
    EXPECT_DOUBLE_EQ(parsed.options.timeoutSeconds, 10.0);
}

// A file named alone is a recording the window opens; two are refused.
TEST(CommandLine, AFileNameIsARecordingTheWindowOpens) {
    const CommandLineParse parsed = Parse({QStringLiteral("some.wav")});
    EXPECT_FALSE(parsed.bExitNow);
    EXPECT_FALSE(parsed.options.IsBatchRun());
    EXPECT_EQ(parsed.options.openRecording, QStringLiteral("some.wav"));
    EXPECT_TRUE(Parse({}).options.openRecording.isEmpty());
    const CommandLineParse two = Parse({QStringLiteral("a.wav"), QStringLiteral("b.wav")});
    EXPECT_TRUE(two.bExitNow);
    // Only a failing status is required here, not a particular one; the refusal tests below insist
    // on kExitUsage.
    EXPECT_NE(two.exitStatus, kExitOk);
}

TEST(CommandLine, OptionsReachTheirFields) {
    // One line sets many options at once, so a value landing in a neighbour's field shows up. It
    // leaves out --simulate, which is refused together with --port.
    const CommandLineParse parsed =
        Parse({"--print-to", "out.pdf", "--one-record", "--export-csv", "s.csv", "--export-png",
               "p.png", "--measure", "--timeout", "2.5", "--port", "/dev/parport1"});
    ASSERT_FALSE(parsed.bExitNow) << parsed.text.toStdString();
    const CommandLineOptions& o = parsed.options;
    EXPECT_EQ(o.printTo, "out.pdf");
    EXPECT_TRUE(o.bOneRecord);
    EXPECT_EQ(o.exportCsv, "s.csv");
    EXPECT_EQ(o.exportPng, "p.png");
    EXPECT_TRUE(o.bMeasure);
    EXPECT_DOUBLE_EQ(o.timeoutSeconds, 2.5);
    EXPECT_EQ(o.port, "/dev/parport1");
    EXPECT_FALSE(o.bSimulate);
    // --print-to fills printTo only and leaves bPrint false, so the two ways of printing stay
    // distinguishable.
    EXPECT_FALSE(o.bPrint);
}

struct BatchCase {
    QStringList arguments;
    bool batch;
};

TEST(CommandLine, OnlyOutputOptionsMakeARunWithoutAWindow) {
    // The last three rows configure a run without asking for any output, so by themselves they
    // must leave the window in place.
    const BatchCase cases[] = {
        {{"--print"}, true},
        {{"--print-to", "x.pdf"}, true},
        {{"--one-record"}, true},
        {{"--export-csv", "x.csv"}, true},
        {{"--export-png", "x.png"}, true},
        {{"--measure"}, true},
        {{"--simulate"}, false},
        {{"--port", "0xdc00"}, false},
        {{"--config", "other.cfg"}, false},
    };
    for (const BatchCase& c : cases) {
        const CommandLineParse parsed = Parse(c.arguments);
        // A failed ASSERT leaves the whole test, not just this row, so the rows after it go
        // unchecked.
        ASSERT_FALSE(parsed.bExitNow) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.options.IsBatchRun(), c.batch) << c.arguments.join(' ').toStdString();
    }
}

struct RefusalCase {
    QStringList arguments;
    const char* named; // what the one line must name
};

TEST(CommandLine, ABadCommandLineEndsWithOneLineNamingTheCause) {
    // An empty or blank value is refused like a missing one. For --timeout, "soon" is no number at
    // all, while "0", "-3" and "nan" do convert and must be refused by value; nan needs care,
    // since every ordering comparison with it is false.
    const RefusalCase cases[] = {
        {{"--frobnicate"}, "frobnicate"},
        {{"--print-to"}, "print-to"},
        {{"--print-to", ""}, "print-to"},
        {{"--export-csv", "  "}, "export-csv"},
        {{"--port", "0x378", "--simulate"}, "--simulate"},
        {{"--timeout", "soon"}, "soon"},
        {{"--timeout", "0"}, "--timeout"},
        {{"--timeout", "-3"}, "--timeout"},
        {{"--timeout", "nan"}, "--timeout"},
        {{"--config", ""}, "--config"},
    };
    for (const RefusalCase& c : cases) {
        const CommandLineParse parsed = Parse(c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_TRUE(parsed.bExitNow) << what;
        EXPECT_EQ(parsed.exitStatus, kExitUsage) << what;
        EXPECT_TRUE(parsed.text.startsWith("zephtora: ")) << parsed.text.toStdString();
        EXPECT_TRUE(parsed.text.contains(QString::fromUtf8(c.named))) << parsed.text.toStdString();
        // Trimming first allows a line break at the end of the text; only one inside it fails.
        EXPECT_FALSE(parsed.text.trimmed().contains('\n')) << parsed.text.toStdString();
    }
}

// The window and the runs without one read the file named; only the window
// writes it, and only a run without a window starts from the default
// positions when there is no file.
TEST(CommandLine, TheConfigurationFileNamedIsReadAndOnlyTheWindowWritesIt) {
    struct Case {
        QStringList args;
        bool hasDisplay;
        bool window;
    };
    // The two --listen rows have the same arguments and differ only in the display, which alone
    // decides between window and server. With --measure there is no window even though a display
    // exists.
    const std::vector<Case> cases{
        {{"--config", "a.cfg"}, true, true},
        {{"--config", "a.cfg", "--measure"}, true, false},
        {{"--config", "a.cfg", "--listen", "5025"}, true, true},   // the window, remote-controlled
        {{"--config", "a.cfg", "--listen", "5025"}, false, false}, // a server without a window
    };
    for (const Case& c : cases) {
        const ConfigurationUse use = ConfigurationUseFor(Parse(c.args).options, c.hasDisplay);
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_EQ(use.file, std::filesystem::path("a.cfg")) << name;
        EXPECT_EQ(use.bWriteAtExit, c.window) << name << ", display " << c.hasDisplay;
        // Expected as the exact opposite of bWriteAtExit: a run either has the window and saves at
        // exit, or has none and falls back to the default sliders.
        EXPECT_EQ(use.bDefaultSlidersWithoutFile, !c.window)
            << name << ", display " << c.hasDisplay;
    }
    EXPECT_EQ(ConfigurationUseFor(Parse({}).options, true).file,
              std::filesystem::path("zephtora.cfg"));
}

// Under sudo the display usually refuses root for want of the desktop user's
// authority file: the line says so and how to let root in; otherwise it does
// not guess.
TEST(CommandLine, ADisplayRefusingASudoRunSaysHowToLetRootIn) {
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing; the restoring loop below relies on that difference.
    const QByteArray saved = qgetenv("SUDO_USER");
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":4917");
    // Cleared explicitly, since the tests may themselves be running under sudo and the first check
    // needs a run that is not.
    qunsetenv("SUDO_USER");
    EXPECT_FALSE(DisplayDoesNotAnswerMessage().contains(QStringLiteral("sudo")));
    qputenv("SUDO_USER", "ada");
    const QString underSudo = DisplayDoesNotAnswerMessage();
    EXPECT_TRUE(underSudo.contains(QStringLiteral("DISPLAY=:4917"))) << underSudo.toStdString();
    EXPECT_TRUE(underSudo.contains(QStringLiteral("as ada, allow root on the display first: "
                                                  "xhost +SI:localuser:root")))
        << underSudo.toStdString();
    EXPECT_FALSE(underSudo.contains('\n'));
    // Reached even when a check above fails, because those are all EXPECTs; an ASSERT there would
    // return early and leak the changed variables into later tests.
    for (const auto& [name, value] : {std::pair{"SUDO_USER", saved}, {"DISPLAY", savedDisplay}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

TEST(CommandLine, HelpListsTheOptionsAndVersionNamesTheProgram) {
    const CommandLineParse help = Parse({"--help"});
    EXPECT_TRUE(help.bExitNow);
    EXPECT_EQ(help.exitStatus, kExitOk);
    for (const char* option : {"--print", "--print-to", "--port", "--simulate", "--one-record",
                               "--export-csv", "--export-png", "--measure", "--timeout"})
        EXPECT_TRUE(help.text.contains(QString::fromUtf8(option))) << option;
    EXPECT_TRUE(help.text.contains(QStringLiteral("A WAV recording to open")));
    EXPECT_FALSE(help.text.contains(QStringLiteral("Ignored")));

    const CommandLineParse version = Parse({"--version"});
    EXPECT_TRUE(version.bExitNow);
    EXPECT_EQ(version.exitStatus, kExitOk);
    EXPECT_TRUE(version.text.startsWith("zephtora ")) << version.text.toStdString();
}

TEST(CommandLine, TheOffscreenPlatformIsChosenOnlyWithoutADisplay) {
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");

    // All three are cleared so that the machine's own display or platform setting cannot decide
    // the outcome.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    EXPECT_FALSE(HasDisplay());
    UseOffscreenPlatformWhenNoDisplay();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");

    // The call above left "offscreen" in the variable; without clearing it, the check below would
    // find that old value and fail.
    qunsetenv("QT_QPA_PLATFORM");
    qputenv("DISPLAY", ":0");
    EXPECT_TRUE(HasDisplay());
    UseOffscreenPlatformWhenNoDisplay();
    EXPECT_TRUE(qgetenv("QT_QPA_PLATFORM").isEmpty());

    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", wayland);
    qputenv("QT_QPA_PLATFORM", platform);
    // Putting back an empty value leaves the variable defined but empty, so those that were empty
    // or unset before are removed again.
    if (display.isEmpty())
        qunsetenv("DISPLAY");
    if (wayland.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    if (platform.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
}

TEST(CommandLine, ListenServesWithoutAWindowOnlyWhenNothingElseIsAsked) {
    const CommandLineParse listen = Parse({"--listen", "0.0.0.0:5025", "--simulate"});
    ASSERT_FALSE(listen.bExitNow) << listen.text.toStdString();
    EXPECT_EQ(listen.options.listen, "0.0.0.0:5025");
    EXPECT_FALSE(listen.options.IsBatchRun());
    // The argument tells whether a display exists. The same options give a server without one and
    // the window with one.
    EXPECT_TRUE(listen.options.IsServerRun(false));
    EXPECT_FALSE(listen.options.IsServerRun(true)); // with a display: the window, serving

    // An output option outranks --listen: the run counts as a batch run and not as a server, even
    // without a display.
    const CommandLineParse withOutput =
        Parse({"--listen", "5025", "--one-record", "--export-sr", "s.sr"});
    ASSERT_FALSE(withOutput.bExitNow) << withOutput.text.toStdString();
    EXPECT_EQ(withOutput.options.exportSr, "s.sr");
    EXPECT_TRUE(withOutput.options.IsBatchRun());
    EXPECT_FALSE(withOutput.options.IsServerRun(false));
    // A missing display alone does not make a server; --listen has to be given.
    EXPECT_FALSE(Parse({}).options.IsServerRun(false));
}

TEST(CommandLine, ABadListenAddressOrSessionNameIsRefused) {
    // 70000 lies above 65535, the highest TCP port, and "host:" has nothing after its colon. The
    // other two rows lack a value or give an empty one.
    const RefusalCase cases[] = {
        {{"--listen", "70000"}, "--listen"},
        {{"--listen", "host:"}, "--listen"},
        {{"--listen"}, "listen"},
        {{"--export-sr", ""}, "export-sr"},
    };
    for (const RefusalCase& c : cases) {
        const CommandLineParse parsed = Parse(c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_TRUE(parsed.bExitNow) << what;
        EXPECT_EQ(parsed.exitStatus, kExitUsage) << what;
        EXPECT_TRUE(parsed.text.contains(QString::fromUtf8(c.named))) << parsed.text.toStdString();
    }
    const CommandLineParse help = Parse({"--help"});
    EXPECT_TRUE(help.text.contains("--listen") && help.text.contains("--export-sr"));
}

} // namespace
