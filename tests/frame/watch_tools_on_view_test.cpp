// Autoset, Save as Reference and persistence on the roll and on a
// recording: autoset sets the scales from the samples on view and leaves the
// trigger (which does not apply to them) as it was, saying so; the reference
// is the roll's window on view; persistence gathers each new window of the
// roll and the part of a recording moved to.

#include "analysis/autoset.h"
#include "display/persistence_layer.h"
#include "display/reference_layer.h"
#include "display/scope_view.h"
#include "display/trace.h"
#include "frame/autoset_command.h"
#include "frame/persistence_command.h"
#include "frame/reference_command.h"
#include "frame_fixture.h"
#include "gated_roll_fixture.h"
#include "on_view_sources.h"
#include "resources/ids.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <algorithm>

namespace {

using namespace ids;

class WatchToolsOnViewTest : public GatedRollFixture {
  protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        GatedRollFixture::SetUp();
        m_view = new CScopeView(m_doc.get());
        m_frame->SetView(m_view);
        m_autoset = InstallAutosetCommand(*m_frame, *m_doc, *m_view);
        InstallReferenceCommand(*m_frame, *m_doc, *m_view);
        m_persistence = InstallPersistenceCommand(*m_frame, *m_view, [] { return 0.0; });
        Start();
        UseGatedRoll();
        m_doc->m_nTriggerMode = 0;
        m_doc->m_nTriggerSlope = 0;
    }
    void TearDown() override {
        if (m_pPacer)
            m_pPacer->OpenTo(-1);
        if (m_frame)
            m_frame->LeaveRecording();
        GatedRollFixture::TearDown();
        QStandardPaths::setTestModeEnabled(false);
    }
    // The roll taken on to seconds, its newest samples on view and painted.
    void RollTo(double seconds) {
        RollOnTo(seconds);
        m_view->viewport()->grab();
    }
    void OpenCalibratorRecording(uint64_t count, uint8_t (*code)(uint64_t) = CalibratorCode) {
        const QString path = m_dir.filePath(QStringLiteral("cal.wav"));
        std::string error;
        ASSERT_TRUE(WriteCalibratorWav(path.toStdString(), count, &error, code)) << error;
        m_frame->m_promptOpenRecording = [path] { return path; };
        m_frame->OnCommand(ID_FILE_OPEN_RECORDING);
        ASSERT_TRUE(m_frame->RecordingOpen());
        QCoreApplication::processEvents();
        m_view->viewport()->grab();
    }
    // The highest code of the samples on view.
    uint8_t HighestCode() {
        auto samples = m_doc->m_Samples.Lock();
        const std::span<const uint8_t> codes =
            DescribedSamples(samples, DescribeOnView(*m_doc, samples));
        return *std::max_element(codes.begin(), codes.end());
    }
    int Position(int slider) const { return m_frame->ControlBar()->Slider(slider)->value(); }
    // The persistence layer's hits over the whole client area.
    double PersistenceHits() const {
        double hits = 0.0;
        for (int x = 0; x < m_view->viewport()->width(); ++x)
            for (int y = 0; y < m_view->viewport()->height(); ++y)
                hits += m_persistence->Layer().Store().HitsAt(x, y);
        return hits;
    }
    // The highest row of the client area the persistence layer has hits in
    // (the client's height when none).
    int TopmostPersistenceRow() const {
        for (int y = 0; y < m_view->viewport()->height(); ++y)
            for (int x = 0; x < m_view->viewport()->width(); ++x)
                if (m_persistence->Layer().Store().HitsAt(x, y) > 0.0)
                    return y;
        return m_view->viewport()->height();
    }
    // Autoset's scales for a 1 kHz calibrator at 10,000/s (10 samples a
    // period); the trigger, which does not apply, as it was.
    void ExpectAutosetScalesWithoutTrigger() {
        m_doc->m_nTriggerLevel = 77;
        m_frame->OnCommand(ID_AUTOSET);
        const float timeBase = TimeBaseForPosition(Position(IDC_TIMEBASE_SLIDER));
        EXPECT_EQ(m_doc->m_fTimeBase, timeBase);
        const double periods = analysis::PeriodsOnView(10.0, timeBase, m_view->viewport()->width(),
                                                       CurrentOnView(*m_doc).count);
        EXPECT_GE(periods, 2.0);
        EXPECT_LE(periods, 5.0);
        const float yCorrection = YCorrectionForPosition(Position(IDC_YBASE_SLIDER));
        const int traceHeight = m_view->viewport()->height() - kBaselineOffset;
        EXPECT_LE(HighestCode() * yCorrection, traceHeight);
        EXPECT_GE(HighestCode() * yCorrection, 0.8 * traceHeight);
        EXPECT_EQ(m_doc->m_nTriggerMode.load(), 0);
        EXPECT_EQ(m_doc->m_nTriggerSlope.load(), 0);
        EXPECT_EQ(m_doc->m_nTriggerLevel.load(), 77);
        const QString status = m_autoset->StatusLabel()->text();
        EXPECT_TRUE(status.contains(QStringLiteral("1 kHz"))) << status.toStdString();
        EXPECT_TRUE(status.contains(QStringLiteral("the trigger does not apply")))
            << status.toStdString();
    }

    CScopeView* m_view = nullptr;
    CAutosetCommand* m_autoset = nullptr;
    CPersistenceCommand* m_persistence = nullptr;
};

TEST_F(WatchToolsOnViewTest, AutosetWhileRollingSetsTheScalesAndLeavesTheTrigger) {
    m_frame->OnCommand(ID_ROLL);
    RollTo(0.5);
    ExpectAutosetScalesWithoutTrigger();
    EXPECT_TRUE(m_frame->Rolling());
}

TEST_F(WatchToolsOnViewTest, AutosetOnARecordingSetsTheScalesAndLeavesTheTrigger) {
    OpenCalibratorRecording(50'000);
    ExpectAutosetScalesWithoutTrigger();
}

// Save as Reference while rolling keeps the roll's window on view, at the
// roll's period.
TEST_F(WatchToolsOnViewTest, SaveAsReferenceWhileRollingTakesTheWindowOnView) {
    m_frame->OnCommand(ID_ROLL);
    RollTo(0.5);
    m_frame->OnCommand(ID_REFERENCE_SAVE);
    const ReferenceTrace* reference = m_view->Reference();
    ASSERT_NE(reference, nullptr);
    EXPECT_DOUBLE_EQ(reference->samplePeriodUs, 100.0);
    auto samples = m_doc->m_Samples.Lock();
    const OnView onView = DescribeOnView(*m_doc, samples);
    const std::span<const uint8_t> codes = DescribedSamples(samples, onView);
    ASSERT_EQ(reference->volts.size(), codes.size());
    ASSERT_EQ(codes.size(), kWindow);
    const double voltsPerCode = VoltsPerCodeForInputCorrection(onView.inputCorrection);
    for (std::size_t i = 0; i < codes.size(); ++i)
        ASSERT_FLOAT_EQ(reference->volts[i], static_cast<float>(codes[i] * voltsPerCode)) << i;
}

// Persistence gathers each new window of the roll: its earlier windows
// stay (the fade is infinite) and the new one adds to them.
TEST_F(WatchToolsOnViewTest, PersistenceGathersTheRollsWindows) {
    m_persistence->Apply({true, std::nullopt});
    m_frame->OnCommand(ID_ROLL);
    RollTo(0.5);
    const double first = PersistenceHits();
    EXPECT_GT(first, 0.0);
    RollTo(0.95);
    EXPECT_GT(PersistenceHits(), first * 1.5);
}

// A level of code 40 for a second, then the calibrator.
uint8_t LevelThenCalibrator(uint64_t i) {
    return i < 10'000 ? 40 : CalibratorCode(i);
}

// A recording moved to another part: persistence starts afresh there (the
// view moved) and holds that part: the calibrator's top, above the level
// the file began with.
TEST_F(WatchToolsOnViewTest, PersistenceHoldsThePartOfARecordingMovedTo) {
    m_persistence->Apply({true, std::nullopt});
    OpenCalibratorRecording(50'000, LevelThenCalibrator);
    const int levelRow = TopmostPersistenceRow();
    ASSERT_LT(levelRow, m_view->viewport()->height());
    m_view->horizontalScrollBar()->setValue(20'000);
    QCoreApplication::processEvents();
    m_view->viewport()->grab();
    ASSERT_EQ(m_frame->Recording()->First(), 20'000u);
    EXPECT_LT(TopmostPersistenceRow(), levelRow - 10);
}

} // namespace

namespace {

// The window closed with persistence on: its view goes before the command
// that drew on it, and the command's end must not reach back into it.
TEST_F(WatchToolsOnViewTest, AWindowClosedWithPersistenceOnEndsCleanly) {
    m_persistence->Apply({true, 1.0});
    m_view->viewport()->grab();
    m_frame.reset(); // under AddressSanitizer or plainly: no use of the deleted view
    SUCCEED();
}

} // namespace
