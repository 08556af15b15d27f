// Tools > "Log measurements...": the chosen measurements logged while the
// window runs, the status line and its Stop button.

#include "frame/measurement_log_commands.h"

#include "frame/measurement_tracker.h"
#include "frame_fixture.h"
#include "resources/ids.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QThread>

namespace {

// Runs the measurement log from its menu command to the finished CSV, with a function in place of
// the dialog that asks for the file. Setting up turns the demo signal off and creates the tracker
// before the log is installed. The test then publishes square-wave sweeps and polls the tracker,
// while turns of the event loop let the log write its rows. The Stop button ends the log before
// the file is read back.
class MeasurementLogCommandsTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        m_doc->m_nDemoMode = 0;
        m_tracker = new CMeasurementTracker(*m_frame, *m_doc);
        m_commands = InstallMeasurementLog(*m_frame);
    }
    // At 3 µs a sample, i = 166 (498 µs) is still high and i = 167 (501 µs) is low, which makes a
    // period of 1000 µs. Polling here lets the tracker take up each sweep before the next is
    // published.
    void PublishSweep() {
        uint8_t* codes = m_doc->m_Samples.CaptureBuffer();
        for (int i = 0; i < 6000; ++i)
            codes[i] = (i * 3 % 1000) < 500 ? 200 : 20;
        m_doc->m_Samples.CaptureStarted();
        m_doc->m_Samples.Publish(6000, 3.0f);
        m_tracker->Poll();
    }
    // Sweeps and events until the log has rows rows, or 5 s passed.
    void RunUntilRows(uint64_t rows) {
        QElapsedTimer clock;
        clock.start();
        // Running out of time fails nothing here; the caller's count of lines in the file shows
        // the shortfall.
        while (m_commands->Log()->Log().Rows() < rows && clock.elapsed() < 5000) {
            PublishSweep();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }

    CMeasurementTracker* m_tracker = nullptr;
    CMeasurementLogCommands* m_commands = nullptr;
};

TEST_F(MeasurementLogCommandsTest, LogsTheChosenMeasurementsUntilStop) {
    const QString file = m_dir.filePath(QStringLiteral("window.csv"));
    MeasurementLogRequest shown;
    m_commands->m_promptLog = [&](const MeasurementLogRequest& previous) {
        shown = previous;
        MeasurementLogRequest request = previous;
        request.file = file;
        request.intervalSeconds = 0.05;
        // Adds a max column after each chosen measurement: two measurements give four value
        // columns behind the two time columns.
        request.plan.maximum = true;
        return std::optional<MeasurementLogRequest>(request);
    };
    m_frame->OnCommand(ids::ID_LOG_MEASUREMENTS);
    // The dialog starts from frequency and peak-to-peak.
    EXPECT_EQ(shown.plan.rows, (std::vector<std::size_t>{5, 2}));
    ASSERT_TRUE(m_commands->Log() && m_commands->Log()->Active());
    RunUntilRows(3);
    EXPECT_TRUE(
        m_commands->StatusLabel()->text().startsWith(QStringLiteral("Logging to window.csv: ")))
        << m_commands->StatusLabel()->text().toStdString();
    m_commands->StopButton()->click();
    EXPECT_FALSE(m_commands->Log()->Active());
    EXPECT_FALSE(m_commands->StopButton()->isEnabled());
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Trimmed first, since a closing line break would split into an empty extra line.
    const QStringList lines = QString::fromUtf8(in.readAll()).trimmed().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Time (UTC),Elapsed (s),Frequency (Hz),Frequency max "
                                       "(Hz),Peak-to-peak (V),Peak-to-peak max (V)"));
    const QStringList cells = lines[1].split(',');
    ASSERT_EQ(cells.size(), 6);
    EXPECT_NEAR(cells[2].toDouble(), 1000.0, 1.0);
    // 200 - 20 = 180 codes of 5/256 V each, about 3.516 V.
    EXPECT_NEAR(cells[4].toDouble(), 180 * 5.0 / 256.0, 1e-3);
}

TEST_F(MeasurementLogCommandsTest, AFileThatCannotBeMadeIsSaidInABox) {
    m_commands->m_promptLog = [&](const MeasurementLogRequest& previous) {
        MeasurementLogRequest request = previous;
        request.file = m_dir.filePath(QStringLiteral("no/such/folder/log.csv"));
        return std::optional<MeasurementLogRequest>(request);
    };
    m_frame->OnCommand(ids::ID_LOG_MEASUREMENTS);
    // A failed start leaves no log object, so the pointer has to be checked before Active() is
    // asked.
    EXPECT_FALSE(m_commands->Log());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("no/such/folder/log.csv"), std::string::npos);
}

} // namespace
