// The Trend dock: a log file opened from the File menu plotted against
// clock time, the columns chosen, rows of a running log appended.

#include "frame/trend_dock.h"

#include "frame/measurement_log_commands.h"
#include "frame/measurement_tracker.h"
#include "frame/trend_commands.h"
#include "frame_fixture.h"
#include "resources/ids.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

namespace {

class TrendDockTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        new CMeasurementTracker(*m_frame, *m_doc);
        InstallMeasurementLog(*m_frame);
        m_commands = InstallTrendPlot(*m_frame);
    }
    QString WriteFile(const char* name, const char* text) {
        const QString file = m_dir.filePath(QString::fromUtf8(name));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return file;
    }
    CTrendCommands* m_commands = nullptr;
};

constexpr const char* kLog = "Time (UTC),Elapsed (s),Frequency (Hz),Peak-to-peak (V)\n"
                             "2026-12-18T10:00:00.000Z,1.000,999.5,3.5\n"
                             "2026-12-18T10:00:01.000Z,2.000,,3.6\n"
                             "2026-12-18T10:00:02.000Z,3.000,1000.5,3.7\n";

// 2026-12-18T10:00:00Z in ms since 1970.
constexpr qreal kTen = 1797588000000.0;

TEST_F(TrendDockTest, OpenedLogIsPlottedAgainstClockTime) {
    const QString file = WriteFile("log.csv", kLog);
    m_commands->m_promptOpenName = [&] { return file; };
    m_frame->OnCommand(ids::ID_FILE_OPEN_MEASUREMENT_LOG);
    CTrendDock* dock = m_commands->Dock();
    EXPECT_FALSE(dock->isHidden());
    // The frequency on the left, without the empty interval; the level on
    // the right.
    const QList<QPointF> frequency = dock->Series(0)->points();
    ASSERT_EQ(frequency.size(), 2);
    EXPECT_EQ(frequency[0], QPointF(kTen, 999.5));
    EXPECT_EQ(frequency[1], QPointF(kTen + 2000.0, 1000.5));
    const QList<QPointF> level = dock->Series(1)->points();
    ASSERT_EQ(level.size(), 3);
    EXPECT_EQ(level[1], QPointF(kTen + 1000.0, 3.6));
    EXPECT_EQ(dock->Series(0)->name(), QStringLiteral("Frequency (Hz)"));

    // The level alone, then none on the right.
    dock->ColumnChoice(0)->setCurrentIndex(1);
    dock->ColumnChoice(1)->setCurrentIndex(0);
    EXPECT_EQ(dock->Series(0)->points().size(), 3);
    EXPECT_TRUE(dock->Series(1)->points().isEmpty());
}

TEST_F(TrendDockTest, AFileThatIsNotALogIsSaidInABox) {
    const QString file = WriteFile("sweep.csv", "Time (s),Voltage (V)\n0,1\n");
    EXPECT_FALSE(m_commands->OpenMeasurementLog(file));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("not a measurement log"), std::string::npos);
}

TEST_F(TrendDockTest, RowsOfARunningLogAreAppendedAndThePictureIsExported) {
    CTrendDock* dock = m_commands->Dock();
    dock->StartLive({"Frequency (Hz)", "Frequency max (Hz)"}, QStringLiteral("live.csv"));
    dock->AddRow(static_cast<int64_t>(kTen), {1000.0, 1001.0});
    dock->AddRow(static_cast<int64_t>(kTen) + 500, {1002.0, 1003.0});
    ASSERT_EQ(dock->Series(0)->points().size(), 2);
    EXPECT_EQ(dock->Series(0)->points()[1], QPointF(kTen + 500.0, 1002.0));
    // A max column is not chosen by itself.
    EXPECT_TRUE(dock->Series(1)->points().isEmpty());

    dock->resize(500, 300);
    const QString picture = m_dir.filePath(QStringLiteral("trend.png"));
    dock->m_promptSaveName = [&](const QString&, const QString&, const QString&) {
        return picture;
    };
    dock->OnExportPicture();
    QImage image(picture);
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 100);
}

} // namespace
