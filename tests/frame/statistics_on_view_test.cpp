// Statistics on the roll and on a recording: each full window of samples on
// view counted once (the roll's each time it has moved on by a whole
// window, a recording's each part paged to once), the measurement log fed
// with them while the signal rolls, and every roll or file a source of its
// own.

#include "display/scope_view.h"
#include "frame/measurement_log_commands.h"
#include "frame/measurement_tracker.h"
#include "frame_fixture.h"
#include "gated_roll_fixture.h"
#include "on_view_sources.h"
#include "resources/ids.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

namespace {

using namespace ids;

class RollStatisticsTest : public GatedRollFixture {
  protected:
    void SetUp() override {
        GatedRollFixture::SetUp();
        Start();
        UseGatedRoll();
        m_tracker = new CMeasurementTracker(*m_frame, *m_doc);
    }
    // The roll taken on to seconds, its newest samples on view and the
    // tracker told.
    void RollTo(double seconds) {
        RollOnTo(seconds);
        m_tracker->Poll();
    }
    uint64_t Windows() const { return m_tracker->Statistics().Sweeps(); }
    const analysis::RunningStatistics& Frequency() const {
        return m_tracker->Statistics().Of(*analysis::MeasurementRowIndex("Frequency"));
    }

    CMeasurementTracker* m_tracker = nullptr;
};

// The roll counts a window each time its samples have moved on by a whole
// window: never while the view is still filling, never the same samples
// twice however often the view is refreshed.
TEST_F(RollStatisticsTest, TheRollCountsAWindowEachTimeItHasMovedOnByAWholeOne) {
    m_frame->OnCommand(ID_ROLL);
    ASSERT_TRUE(m_frame->Rolling());
    struct Step {
        double seconds;
        uint64_t windows;
    };
    // Windows of 4000 samples; the view lags the roll by at most a block
    // (200 samples), so each count below holds for every lag.
    const Step steps[] = {{0.2, 0}, {0.5, 1}, {0.95, 2}, {1.15, 2}, {1.4, 3}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        RollTo(step.seconds);
        m_tracker->Poll(); // looking again counts nothing more
        EXPECT_EQ(Windows(), step.windows);
    }
    // The calibrator at 1 kHz, measured at the roll's own rate.
    EXPECT_EQ(Frequency().Count(), 3u);
    EXPECT_NEAR(Frequency().Mean().value, 1000.0, 5.0);

    // Hold keeps the roll on view and its statistics (the roll, let go
    // first, may have shown one more window by its end); a new roll is a
    // new source and starts them again.
    m_pPacer->OpenTo(-1);
    m_frame->OnCommand(ID_HOLD);
    QCoreApplication::processEvents();
    m_tracker->Poll();
    const uint64_t held = Windows();
    EXPECT_GE(held, 3u);
    QCoreApplication::processEvents();
    m_tracker->Poll();
    EXPECT_EQ(Windows(), held);
    m_frame->OnCommand(ID_ROLL);
    m_tracker->Poll();
    EXPECT_EQ(Windows(), 0u);
    RollTo(0.5);
    EXPECT_EQ(Windows(), 1u);
}

// Tools > "Log measurements..." while the signal rolls: the rows carry the
// roll's windows.
TEST_F(RollStatisticsTest, TheMeasurementLogWritesTheRollsWindows) {
    CMeasurementLogCommands* commands = InstallMeasurementLog(*m_frame);
    const QString file = m_dir.filePath(QStringLiteral("roll.csv"));
    commands->m_promptLog = [&](const MeasurementLogRequest& previous) {
        MeasurementLogRequest request = previous;
        request.file = file;
        request.intervalSeconds = 0.02;
        return std::optional<MeasurementLogRequest>(request);
    };
    uint64_t logged = 0; // windows in the rows written
    commands->m_onRow = [&](const MeasurementLogControl&, std::chrono::system_clock::time_point,
                            const storage::IntervalAggregate& interval) {
        logged += interval.Sweeps();
    };
    m_frame->OnCommand(ID_ROLL);
    m_frame->OnCommand(ID_LOG_MEASUREMENTS);
    ASSERT_TRUE(commands->Log() && commands->Log()->Active());
    for (double seconds : {0.5, 0.95, 1.4})
        RollTo(seconds);
    ASSERT_EQ(Windows(), 3u);
    // The last window's row.
    QElapsedTimer clock;
    clock.start();
    while (logged < 3 && clock.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(logged, 3u);
    commands->Stop();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(in.readAll()).trimmed().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Time (UTC),Elapsed (s),Frequency (Hz),Peak-to-peak (V)"));
    int measured = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(',');
        ASSERT_EQ(cells.size(), 4) << lines[i].toStdString();
        if (cells[2].isEmpty())
            continue; // an interval in which no window was complete
        ++measured;
        EXPECT_NEAR(cells[2].toDouble(), 1000.0, 5.0) << lines[i].toStdString();
    }
    // One row for each window, or fewer where two fell in one interval.
    EXPECT_GE(measured, 1);
    EXPECT_LE(measured, 3);
}

class RecordingStatisticsTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        m_view = new CScopeView(m_doc.get());
        m_frame->SetView(m_view);
        Start();
        m_tracker = new CMeasurementTracker(*m_frame, *m_doc);
        m_doc->m_nSampleCount = 2000;
    }
    void TearDown() override {
        m_frame->LeaveRecording();
        FrameFixture::TearDown();
    }
    QString WriteCalibrator(const char* name, uint64_t count) {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        std::string error;
        EXPECT_TRUE(WriteCalibratorWav(path.toStdString(), count, &error)) << error;
        return path;
    }
    void Open(const QString& file) {
        m_frame->m_promptOpenRecording = [file] { return file; };
        m_frame->OnCommand(ID_FILE_OPEN_RECORDING);
        Settle();
    }
    // The view moved to sample first; the measurements follow once the
    // window's events have run.
    void MoveTo(uint64_t first) {
        m_view->horizontalScrollBar()->setValue(static_cast<int>(first));
        Settle();
    }
    // The window's events run: the tracker hears of the move by itself.
    void Settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    uint64_t Windows() const { return m_tracker->Statistics().Sweeps(); }

    CScopeView* m_view = nullptr;
    CMeasurementTracker* m_tracker = nullptr;
};

// Browsing counts each part of the file once: moving back over parts
// already counted, or to a part that overlaps one, adds nothing.
TEST_F(RecordingStatisticsTest, EachPartOfTheFileCountsOnceHoweverItIsBrowsed) {
    Open(WriteCalibrator("cal.wav", 50'000));
    ASSERT_TRUE(m_frame->RecordingOpen());
    const uint64_t window = m_frame->Recording()->WindowLength();
    ASSERT_EQ(window, 2000u);
    EXPECT_EQ(Windows(), 1u); // the part shown on opening
    struct Move {
        uint64_t to;      // in windows
        uint64_t windows; // counted afterwards
    };
    const Move moves[] = {{5, 2}, {0, 2}, {5, 2}, {1, 3}, {3, 4}, {1, 4}};
    for (const Move& move : moves) {
        SCOPED_TRACE(move.to);
        MoveTo(move.to * window);
        ASSERT_EQ(m_frame->Recording()->First(), move.to * window);
        EXPECT_EQ(Windows(), move.windows);
    }
    // Half a window on: its first half was counted.
    MoveTo(window / 2);
    EXPECT_EQ(Windows(), 4u);
    const auto& frequency = m_tracker->Statistics().Of(*analysis::MeasurementRowIndex("Frequency"));
    EXPECT_EQ(frequency.Count(), 4u);
    EXPECT_NEAR(frequency.Mean().value, 1000.0, 1.0);

    // "Reset statistics": every part counts anew.
    m_tracker->ResetStatistics();
    MoveTo(0);
    EXPECT_EQ(Windows(), 1u);
}

// Another file is another source: its statistics start again, and the
// parts of the first file counted do not hold back those of the second.
TEST_F(RecordingStatisticsTest, AnotherFileStartsTheStatisticsAgain) {
    Open(WriteCalibrator("one.wav", 20'000));
    MoveTo(2000);
    EXPECT_EQ(Windows(), 2u);
    Open(WriteCalibrator("two.wav", 20'000));
    EXPECT_EQ(Windows(), 1u);
}

} // namespace
