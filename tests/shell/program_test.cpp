// The program as a user starts it from a shell: its command line and its
// behaviour without a display.

#include "program_runner.h"

#include <gtest/gtest.h>

namespace {

TEST(Program, HelpAndVersionPrintToStandardOutput) {
    const ProgramRun help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: zephtora ")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--print-to"));
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    const ProgramRun version = RunProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("zephtora ")) << version.out.toStdString();
}

TEST(Program, AnUnknownOptionIsOneLineOnStandardErrorAndANonzeroStatus) {
    const ProgramRun run = RunProgram({"--no-such-option"});
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("no-such-option")) << run.err.toStdString();
}

TEST(Program, APlainStartWithoutADisplaySaysSoAndEnds) {
    const ProgramRun run = RunProgram({}, ProgramDisplay::kNone);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.err.contains("no display")) << run.err.toStdString();
}

// A display that is named but does not answer: one line and status 1 for the
// window, and a run without a window goes on without it.
TEST(Program, ADisplayThatDoesNotAnswerIsOneLineAndStatusOne) {
    const ProgramRun run = RunProgram({}, ProgramDisplay::kUnanswered);
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("DISPLAY=:4917")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("does not answer")) << run.err.toStdString();

    const ProgramRun batch = RunProgram({"--simulate", "--measure"}, ProgramDisplay::kUnanswered);
    EXPECT_EQ(batch.status, 0) << batch.err.toStdString();
    EXPECT_TRUE(batch.out.contains("Frequency")) << batch.out.toStdString();
}

TEST(Program, APortThatCannotBeUsedIsNamedEvenWithoutADisplay) {
    const ProgramRun run = RunProgram({"--port", "/dev/parport-none"}, ProgramDisplay::kNone);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith("zephtora: /dev/parport-none")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("no display")) << run.err.toStdString();
}

} // namespace
