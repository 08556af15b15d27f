// The Trend dock: a log file opened from the File menu plotted against
// clock time, the columns chosen, rows of a running log appended; its plot
// from the build's trend plugin, and the menu items without one.

#include "frame/trend_dock.h"

#include "frame/measurement_log_commands.h"
#include "frame/measurement_tracker.h"
#include "frame/trend_commands.h"
#include "frame/trend_plot.h"
#include "frame/trend_plot_library.h"
#include "frame_fixture.h"
#include "resources/ids.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <cstdlib>

namespace {

// Checks the trend plot in two settings. The first fixture works in the test process with the
// build's own plugin: it opens a log or feeds live rows, then reads the points back from the
// dock's plot, where series 0 is the left axis and series 1 the right. The second runs its cases
// in child processes, because whether the plugin has been loaded is a state of the whole process.
// In both, the plugin candidates are set before InstallTrendPlot, as the state of the menu items
// depends on them.
class TrendDockTest : public FrameFixture {
  protected:
    // Without a plugin the skip returns from here at once and the test body does not run, so
    // m_commands staying null does no harm.
    void SetUp() override {
#ifndef ZT_TREND_PLUGIN
        GTEST_SKIP() << "built without the trend plugin";
#else
        trend::SetPluginCandidates({ZT_TREND_PLUGIN});
#endif
        FrameFixture::SetUp();
        new CMeasurementTracker(*m_frame, *m_doc);
        InstallMeasurementLog(*m_frame);
        m_commands = InstallTrendPlot(*m_frame);
    }
    // Returns the full path. The file is closed as the function returns, so the text is complete
    // on disk when the caller opens it. The check is an EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    QString WriteFile(const char* name, const char* text) {
        const QString file = m_dir.filePath(QString::fromUtf8(name));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return file;
    }
    CTrendCommands* m_commands = nullptr;
};

// Three rows one second apart; the middle one has no frequency, so the two columns yield different
// numbers of points.
constexpr const char* kLog = "Time (UTC),Elapsed (s),Frequency (Hz),Peak-to-peak (V)\n"
                             "2026-12-18T10:00:00.000Z,1.000,999.5,3.5\n"
                             "2026-12-18T10:00:01.000Z,2.000,,3.6\n"
                             "2026-12-18T10:00:02.000Z,3.000,1000.5,3.7\n";

// 2026-12-18T10:00:00Z in ms since 1970.
constexpr qreal kTen = 1797588000000.0;

TEST_F(TrendDockTest, OpenedLogIsPlottedAgainstClockTime) {
    const QString file = WriteFile("log.csv", kLog);
    // Takes the place of the open dialog. It holds file by reference, which is fine while the
    // command runs within this test.
    m_commands->m_promptOpenName = [&] { return file; };
    m_frame->OnCommand(ids::ID_FILE_OPEN_MEASUREMENT_LOG);
    CTrendDock* dock = m_commands->Dock();
    // Stops here on null, since the lines below dereference the dock.
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->isHidden());
    // The frequency on the left, without the empty interval; the level on
    // the right.
    const QList<QPointF> frequency = dock->Plot()->Points(0);
    // Two points from three rows: the empty cell is left out and not plotted as zero.
    ASSERT_EQ(frequency.size(), 2);
    EXPECT_EQ(frequency[0], QPointF(kTen, 999.5));
    // Times are in milliseconds, so the third row, two seconds on, lies at kTen + 2000.
    EXPECT_EQ(frequency[1], QPointF(kTen + 2000.0, 1000.5));
    const QList<QPointF> level = dock->Plot()->Points(1);
    ASSERT_EQ(level.size(), 3);
    EXPECT_EQ(level[1], QPointF(kTen + 1000.0, 3.6));
    EXPECT_EQ(dock->Plot()->SeriesName(0), QStringLiteral("Frequency (Hz)"));

    // The level alone, then none on the right.
    dock->ColumnChoice(0)->setCurrentIndex(1);
    // The right-hand list has an entry for no column at index 0, which the left-hand one lacks:
    // there, index 1 is already the second column, the level.
    dock->ColumnChoice(1)->setCurrentIndex(0);
    // Three points show that the left axis now has the level, as the frequency has only two.
    EXPECT_EQ(dock->Plot()->Points(0).size(), 3);
    EXPECT_TRUE(dock->Plot()->Points(1).isEmpty());
}

TEST_F(TrendDockTest, AFileThatIsNotALogIsSaidInABox) {
    // A sweep's header, with neither the clock time nor the elapsed time that kLog has.
    const QString file = WriteFile("sweep.csv", "Time (s),Voltage (V)\n0,1\n");
    // Called directly, without the prompt; the caller learns of the failure from the result and
    // the user from the box.
    EXPECT_FALSE(m_commands->OpenMeasurementLog(file));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("not a measurement log"), std::string::npos);
}

TEST_F(TrendDockTest, RowsOfARunningLogAreAppendedAndThePictureIsExported) {
    CTrendDock* dock = m_commands->Dock();
    ASSERT_NE(dock, nullptr);
    // The names fix the order of the values that each AddRow must then bring.
    dock->StartLive({"Frequency (Hz)", "Frequency max (Hz)"}, QStringLiteral("live.csv"));
    dock->AddRow(static_cast<int64_t>(kTen), {1000.0, 1001.0});
    dock->AddRow(static_cast<int64_t>(kTen) + 500, {1002.0, 1003.0});
    ASSERT_EQ(dock->Plot()->Points(0).size(), 2);
    // The second row, 500 ms after the first, with the value of its first column.
    EXPECT_EQ(dock->Plot()->Points(0)[1], QPointF(kTen + 500.0, 1002.0));
    // A max column is not chosen by itself.
    EXPECT_TRUE(dock->Plot()->Points(1).isEmpty());

    // The window is not started in this test, so the dock is given a size for the picture to be
    // drawn at.
    dock->resize(500, 300);
    const QString picture = m_dir.filePath(QStringLiteral("trend.png"));
    dock->m_promptSaveName = [&](const QString&, const QString&, const QString&) {
        return picture;
    };
    dock->OnExportPicture();
    // Reads the picture back from disk; a missing or damaged file would give a null image.
    QImage image(picture);
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 100);
}

} // namespace

namespace {

// Each case in a child process of its own: once loaded, the plugin stays for
// the process, and these cases are about a process that has not loaded it.
class TrendPluginLoadingTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // In this style the child starts the test program afresh and runs up to the EXPECT_EXIT
        // again, SetUp included. A plain fork would inherit a plugin that an earlier test had
        // loaded.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    // "" when both menu items are greyed and say why, else what is wrong.
    std::string ItemsSayUnavailable() const {
        // Faults are gathered as text because a failed EXPECT inside the child would not reach the
        // parent's result.
        std::string wrong;
        for (int id : {ids::ID_FILE_OPEN_MEASUREMENT_LOG, ids::ID_VIEW_TREND}) {
            const QAction* item = m_frame->Action(id);
            if (item->isEnabled())
                wrong += item->text().toStdString() + " is enabled; ";
            if (!item->text().contains(QStringLiteral("(not available: ")))
                wrong += item->text().toStdString() + " does not say why; ";
        }
        return wrong;
    }
    // Asks the system which files are mapped into this process, and so does not depend on what the
    // plugin loader says of itself. It gives false if the list cannot be read.
    static bool PluginMapped() {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libzt_trend_plugin");
    }
    // Ends the child with the verdict: EXPECT_EXIT matches its pattern against stderr and checks
    // the exit code, so a fault fails both and its text appears in the parent's message.
    static void ExitWith(const std::string& wrong) {
        std::fprintf(stderr, "%s\n", wrong.empty() ? "as expected" : wrong.c_str());
        std::exit(wrong.empty() ? 0 : 1);
    }
};

TEST_F(TrendPluginLoadingTest, WithoutThePluginTheItemsAreGreyedAndSayWhy) {
    // The path does not exist, so the items are greyed from the start, before anything has tried
    // to load a plugin.
    EXPECT_EXIT(
        {
            trend::SetPluginCandidates({"/nonexistent/libzt_trend_plugin.so"});
            InstallTrendPlot(*m_frame);
            Start();
            std::string wrong = ItemsSayUnavailable();
            if (!m_frame->Action(ids::ID_VIEW_TREND)
                     ->text()
                     .contains(QStringLiteral("is not installed")))
                wrong += "the reason is not that the plugin is not installed; ";
            // A greyed item does nothing, and nothing is said in a box.
            m_frame->OnCommand(ids::ID_VIEW_TREND);
            if (!m_boxes.empty())
                wrong += "a box: " + m_boxes[0].text + "; ";
            ExitWith(wrong);
        },
        ::testing::ExitedWithCode(0), "as expected");
}

TEST_F(TrendPluginLoadingTest, APluginThatDoesNotLoadIsSaidOnceAndTheItemsAreGreyed) {
    // The fake file exists, so the item is offered at first; only the command finds that it is no
    // library. From then on both items must be greyed, and the single box must begin with the
    // expected words.
    EXPECT_EXIT(
        {
            const QString fake = m_dir.filePath(QStringLiteral("libzt_trend_plugin.so"));
            QFile file(fake);
            if (!file.open(QIODevice::WriteOnly) || file.write("not a library") < 0)
                ExitWith("cannot write the fake plugin");
            file.close();
            trend::SetPluginCandidates({fake.toStdString()});
            InstallTrendPlot(*m_frame);
            Start();
            std::string wrong;
            // There is a file: offered until it fails to load.
            if (!m_frame->Action(ids::ID_VIEW_TREND)->isEnabled())
                wrong += "greyed before it was tried; ";
            m_frame->OnCommand(ids::ID_VIEW_TREND);
            wrong += ItemsSayUnavailable();
            if (m_boxes.size() != 1 ||
                m_boxes[0].text.find("The trend plot is not available: ") != 0)
                wrong += "not one box that says the trend plot is not available; ";
            ExitWith(wrong);
        },
        ::testing::ExitedWithCode(0), "as expected");
}

TEST_F(TrendPluginLoadingTest, ThePluginIsLoadedWhenATrendIsFirstShownNotAtStart) {
#ifndef ZT_TREND_PLUGIN
    // Without the plugin there is no path to offer as a candidate, so the case cannot be compiled.
    GTEST_SKIP() << "built without the trend plugin";
#else
    // The mapping is looked at twice, after Start and again after the command, so that loading too
    // early and not loading at all are told apart.
    EXPECT_EXIT(
        {
            trend::SetPluginCandidates({ZT_TREND_PLUGIN});
            CTrendCommands* commands = InstallTrendPlot(*m_frame);
            Start();
            std::string wrong;
            if (PluginMapped())
                wrong += "loaded at start; ";
            if (!m_frame->Action(ids::ID_VIEW_TREND)->isEnabled())
                wrong += "Trend is greyed; ";
            m_frame->OnCommand(ids::ID_VIEW_TREND);
            if (!PluginMapped())
                wrong += "not loaded when the trend was shown; ";
            if (!commands->Dock() || commands->Dock()->isHidden())
                wrong += "no dock shown; ";
            if (!m_frame->Action(ids::ID_VIEW_TREND)->isChecked())
                wrong += "Trend is not checked; ";
            ExitWith(wrong);
        },
        ::testing::ExitedWithCode(0), "as expected");
#endif
}

} // namespace
