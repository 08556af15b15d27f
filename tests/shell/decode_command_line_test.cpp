// --decode and its companions: stacked in the order given, only with a sweep
// or a stream to decode, and clear refusals of what does not read.

#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace {

// ParseCommandLine expects the program's own name first, as in argv, so it is put in front here
// and the tests list only the options. The list is taken by value, so the caller's copy stays as
// it was.
CommandLineParse Parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("zephtora"));
    return ParseCommandLine(arguments);
}

TEST(DecodeCommandLine, StagesKeepTheirOrderWithOutputAndThreshold) {
    const CommandLineParse parsed =
        Parse({"--one-record", "--decode", "onewire_link", "--decode", "onewire_network",
               "--decode-out", "d.csv", "--decode-threshold", "1.2,2.0"});
    // A refused line stops the test here and shows the refusal's text, before any option is looked
    // at.
    ASSERT_FALSE(parsed.bExitNow) << parsed.text.toStdString();
    EXPECT_EQ(parsed.options.decode, QStringList({"onewire_link", "onewire_network"}));
    EXPECT_EQ(parsed.options.decodeOut, "d.csv");
    EXPECT_EQ(parsed.options.decodeThreshold, "1.2,2.0");
    EXPECT_TRUE(parsed.options.IsBatchRun());

    // A recording serves in place of --one-record, and the commas inside a stage's parameters do
    // not split it: the list holds one entry.
    const CommandLineParse recording =
        Parse({"--record", "r.wav", "--decode", "uart:baudrate=9600,format=ascii"});
    ASSERT_FALSE(recording.bExitNow) << recording.text.toStdString();
    EXPECT_EQ(recording.options.decode, QStringList({"uart:baudrate=9600,format=ascii"}));
}

TEST(DecodeCommandLine, RefusalsAreOneLineNamingTheCause) {
    struct Case {
        QStringList arguments;
        // A piece the refusal must contain: the option that is missing or wrong, or the value that
        // does not read, such as "9600" without a key.
        const char* named;
    };
    const Case cases[] = {
        {{"--decode", "uart"}, "--one-record"},
        {{"--one-record", "--decode-out", "d.csv"}, "--decode"},
        {{"--one-record", "--decode-threshold", "1,2"}, "--decode"},
        {{"--one-record", "--decode", "uart:9600"}, "9600"},
        {{"--one-record", "--decode", ":baudrate=1"}, "--decode"},
        {{"--one-record", "--decode", "uart", "--decode-out", ""}, "--decode-out"},
        {{"--one-record", "--decode", "uart", "--decode-threshold", "2,1"}, "2,1"},
    };
    for (const Case& c : cases) {
        const std::string what = c.arguments.join(' ').toStdString();
        const CommandLineParse parsed = Parse(c.arguments);
        EXPECT_TRUE(parsed.bExitNow) << what;
        EXPECT_EQ(parsed.exitStatus, kExitUsage) << what;
        EXPECT_TRUE(parsed.text.contains(QString::fromUtf8(c.named))) << parsed.text.toStdString();
        // Trimming first allows a line end after the message, so only a break inside it fails.
        EXPECT_FALSE(parsed.text.trimmed().contains('\n')) << parsed.text.toStdString();
    }
}

} // namespace
