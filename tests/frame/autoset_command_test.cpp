// Acquire > Autoset in the window: the sliders move through their own
// handlers (read-outs follow), the software trigger is set rising at the
// middle of the swing, the key A does the same, and a steady level changes
// only the Y base and says so beside the menu bar.

#include "frame/autoset_command.h"
#include "frame_fixture.h"

#include "display/scope_view.h"
#include "display/trace.h"
#include "resources/ids.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <numbers>

namespace {

class AutosetCommandTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        m_doc->m_nDemoMode = 0;
        m_view = new CScopeView(m_doc.get());
        m_frame->SetView(m_view);
        m_command = InstallAutosetCommand(*m_frame, *m_doc, *m_view);
        Start();
        m_frame->OnCommand(ids::ID_HOLD);
    }

    // codes(i) published as the sweep on view, at 2 us per sample.
    template <class Codes> void Publish(uint32_t count, Codes codes) {
        m_doc->m_nSampleCount = count;
        m_doc->m_fSamplePeriod = 2.0f;
        for (uint32_t i = 0; i < count; ++i)
            m_doc->m_Samples.CaptureBuffer()[i] = codes(i);
        m_doc->m_Samples.SetCaptureTrigger(SweepTrigger::kFired);
        m_doc->m_Samples.Publish(count, 2.0f);
        m_doc->UpdateAllViews(nullptr, 0);
        QCoreApplication::processEvents();
    }
    void PublishSine(double periodSamples) {
        Publish(6000, [periodSamples](uint32_t i) {
            return static_cast<uint8_t>(
                std::lround(120.0 + 100.0 * std::sin(2.0 * std::numbers::pi * i / periodSamples)));
        });
    }
    int Position(int slider) const { return m_frame->ControlBar()->Slider(slider)->value(); }
    QString Status() const { return m_command->StatusLabel()->text(); }

    CScopeView* m_view = nullptr;
    CAutosetCommand* m_command = nullptr;
};

TEST_F(AutosetCommandTest, SetsTimeBaseYBaseAndTriggerFromTheSweepOnView) {
    m_doc->m_nTriggerMode = 0;
    m_doc->m_nTriggerSlope = 0;
    PublishSine(200.0); // 2.5 kHz at 2 us per sample
    m_frame->OnCommand(ids::ID_AUTOSET);

    const int width = m_view->viewport()->width();
    const float timeBase = TimeBaseForPosition(Position(ids::IDC_TIMEBASE_SLIDER));
    EXPECT_EQ(m_doc->m_fTimeBase, timeBase);
    const double periods = width / timeBase / 200.0;
    EXPECT_GE(periods, 2.0);
    EXPECT_LE(periods, 5.0);
    const float yCorrection = YCorrectionForPosition(Position(ids::IDC_YBASE_SLIDER));
    EXPECT_EQ(m_doc->m_fYCorrection.load(), yCorrection);
    const int traceHeight = m_view->viewport()->height() - kBaselineOffset;
    EXPECT_LE(220 * yCorrection, traceHeight);
    EXPECT_GE(220 * yCorrection, 0.8 * traceHeight);
    // The read-outs went through the sliders' handlers.
    EXPECT_EQ(Text(ids::IDC_YBASE_READOUT).toStdString(),
              FormatMillivoltsPerPixel(m_doc->m_fInputCorrection, yCorrection));
    EXPECT_EQ(m_doc->m_nTriggerMode.load(), 1);
    EXPECT_EQ(m_doc->m_nTriggerSlope.load(), 1);
    EXPECT_NEAR(m_doc->m_nTriggerLevel.load(), 120.0 * yCorrection, 1.0);
    EXPECT_TRUE(Status().contains(QStringLiteral("2.5 kHz"))) << Status().toStdString();
}

TEST_F(AutosetCommandTest, TheKeyAIsItsShortcut) {
    PublishSine(100.0);
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_A);
    EXPECT_TRUE(Status().contains(QStringLiteral("5 kHz"))) << Status().toStdString();
}

// A text field of the window keeps its letters: A typed there is no autoset.
TEST_F(AutosetCommandTest, ALetterTypedInAFieldIsNoShortcut) {
    PublishSine(100.0);
    QWidget* field = m_frame->ControlBar()->Control(ids::IDC_SAMPLE_BUFFER);
    m_frame->activateWindow();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_TRUE(Status().isEmpty()) << Status().toStdString();
}

TEST_F(AutosetCommandTest, ASteadyLevelChangesOnlyTheYBaseAndSaysSo) {
    m_frame->SetSliderPos(ids::IDC_TIMEBASE_SLIDER, 123);
    m_doc->m_nTriggerMode = 2;
    m_doc->m_nTriggerLevel = 40;
    Publish(6000, [](uint32_t) { return uint8_t{100}; });
    m_frame->OnCommand(ids::ID_AUTOSET);
    EXPECT_EQ(Position(ids::IDC_TIMEBASE_SLIDER), 123);
    EXPECT_EQ(m_doc->m_nTriggerMode.load(), 2);
    EXPECT_EQ(m_doc->m_nTriggerLevel.load(), 40);
    const int traceHeight = m_view->viewport()->height() - kBaselineOffset;
    EXPECT_GE(100 * YCorrectionForPosition(Position(ids::IDC_YBASE_SLIDER)), 0.8 * traceHeight);
    EXPECT_TRUE(Status().contains(QStringLiteral("only the vertical scale changed")))
        << Status().toStdString();
}

} // namespace
