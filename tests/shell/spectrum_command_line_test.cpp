// The spectrum export's options: a run without a window, Hann unless
// --window names another, and clear refusals.

#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace {

// Puts a program name in front, so a case lists only what follows it: {"--window", "hann"} is
// parsed as zephtora --window hann. The list comes by value, which leaves the case's own list
// unchanged for the failure messages.
CommandLineParse Parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("zephtora"));
    return ParseCommandLine(arguments);
}

TEST(SpectrumCommandLine, ExportRunsWithoutAWindowWithTheWindowAsked) {
    struct Case {
        QStringList arguments;
        analysis::SpectrumWindow window;
    };
    // The third case puts --window first and capitalises its value: neither order nor that capital
    // may matter.
    const Case cases[] = {
        {{"--export-spectrum", "f.csv"}, analysis::SpectrumWindow::kHann},
        {{"--export-spectrum", "f.csv", "--window", "flat-top"},
         analysis::SpectrumWindow::kFlatTop},
        {{"--window", "Rectangular", "--export-spectrum", "f.csv"},
         analysis::SpectrumWindow::kRectangular},
        {{"--export-spectrum", "f.csv", "--window", "blackman-harris"},
         analysis::SpectrumWindow::kBlackmanHarris},
    };
    for (const Case& c : cases) {
        const CommandLineParse parsed = Parse(c.arguments);
        // A refused case ends the test here, before its options are compared.
        ASSERT_FALSE(parsed.bExitNow) << parsed.text.toStdString();
        EXPECT_TRUE(parsed.options.IsBatchRun());
        EXPECT_EQ(parsed.options.exportSpectrum, "f.csv");
        EXPECT_EQ(parsed.options.spectrumWindow, c.window) << c.arguments.join(' ').toStdString();
    }
}

TEST(SpectrumCommandLine, RefusalsNameTheCause) {
    struct Case {
        QStringList arguments;
        const char* named;
    };
    // Where a value is refused, the message must quote it, so an empty window has to show up as
    // "". A lone --window must instead name the option it lacks.
    const Case cases[] = {
        {{"--export-spectrum", ""}, "--export-spectrum"},
        {{"--export-spectrum", "f.csv", "--window", "hamming"}, "\"hamming\""},
        {{"--export-spectrum", "f.csv", "--window", ""}, "\"\""},
        {{"--window", "hann"}, "--export-spectrum"},
        {{"--export-spectrum"}, "export-spectrum"},
    };
    for (const Case& c : cases) {
        const CommandLineParse parsed = Parse(c.arguments);
        EXPECT_TRUE(parsed.bExitNow) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.exitStatus, kExitUsage);
        EXPECT_TRUE(parsed.text.contains(QString::fromUtf8(c.named))) << parsed.text.toStdString();
        // Even a trailing newline fails: a refusal is a single unterminated line.
        EXPECT_EQ(parsed.text.count('\n'), 0) << parsed.text.toStdString();
    }
}

} // namespace
