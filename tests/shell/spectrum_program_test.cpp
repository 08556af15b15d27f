// `zephtora --export-spectrum` against a reference nobody here wrote: NumPy
// computes the same windowed spectrum from the sweep CSV of the same run.

#include "program_runner.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ReferenceCase {
    const char* name;
    const char* window; // nullptr: the default
    bool squareWaveLevels;
};

class SpectrumProgram : public testing::TestWithParam<ReferenceCase> {};

// One sweep of the calibrator (a 1 kHz square wave), its CSV and its spectrum
// from one run; NumPy's FFT of the CSV agrees on the peak and on the levels of
// the fundamental and the 3rd and 5th harmonics.
TEST_P(SpectrumProgram, AgreesWithNumPyOnTheSameSweep) {
    const ReferenceCase& c = GetParam();
    QTemporaryDir dir;
    QStringList arguments{"--simulate", "--export-csv", "sweep.csv", "--export-spectrum",
                          "spectrum.csv"};
    if (c.window)
        arguments << "--window" << c.window;
    const ProgramRun run = RunProgram(arguments, ProgramDisplay::kNone, dir.path());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();

    QProcess python;
    QStringList script{SpectrumReferenceScript(), dir.filePath("sweep.csv"),
                       dir.filePath("spectrum.csv"), c.window ? c.window : "hann"};
    if (c.squareWaveLevels)
        script << "--square-wave";
    python.start(QStringLiteral("/usr/bin/python3"), script);
    ASSERT_TRUE(python.waitForFinished(120000)) << "python3 did not finish";
    const QString said =
        QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
    EXPECT_EQ(python.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("harmonic 5")) << said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, SpectrumProgram,
                         testing::Values(ReferenceCase{"HannByDefault", nullptr, false},
                                         ReferenceCase{"FlatTop", "flat-top", true},
                                         ReferenceCase{"BlackmanHarris", "blackman-harris", false}),
                         [](const testing::TestParamInfo<ReferenceCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(SpectrumProgram, BadWindowsAreUsageErrors) {
    const ProgramRun unknown =
        RunProgram({"--export-spectrum", "s.csv", "--window", "hamming"}, ProgramDisplay::kNone);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.contains("\"hamming\"")) << unknown.err.toStdString();
    const ProgramRun alone = RunProgram({"--window", "hann"}, ProgramDisplay::kNone);
    EXPECT_EQ(alone.status, 2);
    EXPECT_TRUE(alone.err.contains("--export-spectrum")) << alone.err.toStdString();
}

// A folder that cannot take the file: the run says why and fails, and leaves
// nothing behind.
TEST(SpectrumProgram, AnUnwritableTargetFailsWithItsName) {
    QTemporaryDir dir;
    const QString target = dir.filePath("missing/spectrum.csv");
    const ProgramRun run =
        RunProgram({"--simulate", "--export-spectrum", target}, ProgramDisplay::kNone, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(target)) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
