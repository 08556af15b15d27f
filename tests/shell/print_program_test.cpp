// The print of a run without a window: `zephtora --print-to FILE` and
// `zephtora --print`, as a script over a remote shell starts them.

#include "../display/pdf_pages.h"
#include "program_runner.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(PrintProgram, PrintToWritesOneLandscapePageAndSaysNothing) {
    QTemporaryDir dir;
    const ProgramRun run =
        RunProgram({"--print-to", "scope.pdf"}, ProgramDisplay::kNone, dir.path());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Only the program's own lines may reach standard error; it has none here.
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    const PdfPages rendered = RenderPdfPages(dir.filePath("scope.pdf"), 100);
    ASSERT_TRUE(rendered.error.isEmpty()) << rendered.error.toStdString();
    ASSERT_EQ(rendered.pages.size(), 1u);
    const QImage& page = rendered.pages.front();
    EXPECT_GT(page.width(), page.height());
    // The demo notice, in its colour, near the top left of the page: the
    // picture is there, at view scale (13-pixel text at 100 dpi).
    int noticeRows = 0;
    for (int y = 0; y < 80; ++y) {
        bool row = false;
        for (int x = 0; x < 400; ++x) {
            const QColor c = page.pixelColor(x, y);
            row |= c.red() > 200 && c.green() < 190 && c.blue() < 190;
        }
        noticeRows += row;
    }
    EXPECT_GE(noticeRows, 6);
    EXPECT_LE(noticeRows, 16);
    // Nothing else is left beside the page.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{"scope.pdf"}));
}

struct UnwritableCase {
    const char* name;
    QString (*target)(const QTemporaryDir& dir); // the file asked for
    const char* cause;                           // part of the one line
};

class PrintToUnwritable : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(PrintToUnwritable, SaysWhyInOneLineAndLeavesNothingBehind) {
    const UnwritableCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    const QString target = c.target(dir);
    const ProgramRun run = RunProgram({"--print-to", target}, ProgramDisplay::kNone, dir.path());
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(target)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.cause)) << run.err.toStdString();
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("taken")).isDir());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintToUnwritable,
    ::testing::Values(
        UnwritableCase{"MissingFolder",
                       [](const QTemporaryDir& d) { return d.filePath("no-such-folder/x.pdf"); },
                       "No such file or directory"},
        UnwritableCase{"NameOfAFolder", [](const QTemporaryDir&) { return QString("taken"); },
                       "Is a directory"}),
    [](const ::testing::TestParamInfo<UnwritableCase>& param) { return param.param.name; });

TEST(PrintProgram, PrintToReplacesAnOlderFileOnlyWithACompletePage) {
    QTemporaryDir dir;
    QFile old(dir.filePath("scope.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const ProgramRun run =
        RunProgram({"--print-to", "scope.pdf"}, ProgramDisplay::kNone, dir.path());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QFile page(dir.filePath("scope.pdf"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().startsWith("%PDF"));
}

// The disk fills in the middle of the page (the limit passes to the program):
// the older PDF stays, nothing else is left, and one line says so.
TEST(PrintProgram, APrintThatFailsHalfwayKeepsTheOlderFile) {
    QTemporaryDir dir;
    QFile old(dir.filePath("scope.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ProgramRun run;
    {
        FileSizeLimit limit(4000);
        ASSERT_TRUE(limit.Active());
        run = RunProgram({"--print-to", "scope.pdf"}, ProgramDisplay::kNone, dir.path());
    }
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("scope.pdf")) << run.err.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"scope.pdf"});
}

TEST(PrintProgram, PrintWithoutADefaultPrinterSaysSoInOneLine) {
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer";
    QTemporaryDir dir;
    const ProgramRun run = RunProgram({"--print"}, ProgramDisplay::kNone, dir.path());
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("no default printer")) << run.err.toStdString();
}

} // namespace
