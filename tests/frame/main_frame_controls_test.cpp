/*
 * Drives the sliders, their accelerators and the sample count field of a started frame, either
 * through the widgets or through the frame's own handlers. A change is followed to the places it
 * has to reach: the document's factor or count, the read-out text, the global positions and the
 * two flags for unsaved settings and a stale scroll size. Because those globals outlive a test,
 * the fixture's reset has to run first, and the tests set g_bConfigClean to 1 just before the
 * action whose effect on it they check.
 */
#include "frame_fixture.h"
#include "resources/ids.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {

using namespace ids;

class ControlBarTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        Start();
        // Set after Start(), so that start-up cannot change it. At 1 µs per sample the time
        // read-out is simply 1 divided by the time base factor.
        m_doc->m_fSamplePeriod = 1.0f;
    }
    QSlider* Slider(int id) const { return m_frame->ControlBar()->Slider(id); }
    QLineEdit* SampleBuffer() const { return m_frame->ControlBar()->Edit(IDC_SAMPLE_BUFFER); }
};

// Positions 50, 10 and 50 each stand for a factor of 1. The Y read-out is then 5.0 V over 256
// codes, which is 19.53 mV per pixel.
TEST_F(ControlBarTest, DefaultButtonRestoresUnitScales) {
    m_frame->ControlBar()->Button(IDC_DEFAULT_SLIDERS)->click();
    EXPECT_EQ(Slider(IDC_TIMEBASE_SLIDER)->value(), 50);
    EXPECT_EQ(Slider(IDC_YBASE_SLIDER)->value(), 10);
    EXPECT_EQ(Slider(IDC_CORRECTION_SLIDER)->value(), 50);
    EXPECT_FLOAT_EQ(m_doc->m_fTimeBase, 1.0f);
    EXPECT_FLOAT_EQ(m_doc->m_fYCorrection, 1.0f);
    EXPECT_FLOAT_EQ(m_doc->m_fInputCorrection, 1.0f);
    EXPECT_EQ(Text(IDC_TIMEBASE_READOUT), QStringLiteral("1.00 \u00B5s/pixel"));
    EXPECT_EQ(Text(IDC_YBASE_READOUT), QStringLiteral("19.53 mV/pixel"));
    EXPECT_EQ(Text(IDC_MAX_INPUT_READOUT), QStringLiteral("max input:5.0V"));
}

// The Y slider does not move here, yet its read-out depends on the input correction: 250 / 50 = 5,
// so 5.0 V becomes 25.0 V and 19.53 mV becomes 97.66 mV.
TEST_F(ControlBarTest, CorrectionSliderRefreshesTheYReadOut) {
    m_frame->OnDefaultSliders();
    m_frame->SetSliderPos(IDC_CORRECTION_SLIDER, 250);
    EXPECT_EQ(Text(IDC_MAX_INPUT_READOUT), QStringLiteral("max input:25.0V"));
    EXPECT_EQ(Text(IDC_YBASE_READOUT), QStringLiteral("97.66 mV/pixel"));
    EXPECT_EQ(g_nCorrectionPos, 250);
}

// The time base factor is 50 / position, so 100 gives 0.5, and 1 µs / 0.5 reads 2.00 µs per pixel.
TEST_F(ControlBarTest, DraggingASliderUpdatesFactorReadOutAndFlag) {
    m_frame->OnDefaultSliders();
    g_bConfigClean = 1;
    Slider(IDC_TIMEBASE_SLIDER)->setValue(100); // as a drag or a key on the slider does
    EXPECT_FLOAT_EQ(m_doc->m_fTimeBase, 0.5f);
    EXPECT_EQ(Text(IDC_TIMEBASE_READOUT), QStringLiteral("2.00 \u00B5s/pixel"));
    EXPECT_EQ(g_nTimeBasePos, 100);
    EXPECT_EQ(g_bConfigClean, 0);
    EXPECT_EQ(m_doc->m_bScrollSizeDirty, 1);
}

// The sliders already stand at these positions. Only the time base handler compares before it
// clears the flag; the Y and correction handlers clear it even when nothing moved.
TEST_F(ControlBarTest, TimeBaseRepaintWithoutMoveKeepsTheSettingsClean) {
    m_frame->OnDefaultSliders();
    g_bConfigClean = 1;
    m_frame->SetSliderPos(IDC_TIMEBASE_SLIDER, 50);
    EXPECT_EQ(g_bConfigClean, 1);
    m_frame->SetSliderPos(IDC_YBASE_SLIDER, 10);
    EXPECT_EQ(g_bConfigClean, 0);
    g_bConfigClean = 1;
    m_frame->SetSliderPos(IDC_CORRECTION_SLIDER, 50);
    EXPECT_EQ(g_bConfigClean, 0);
}

// One accelerator press: the command, the slider it moves, and the position before and after.
struct Step {
    int command;
    int slider;
    int from;
    int to;
};

class SliderStepTest : public ControlBarTest, public ::testing::WithParamInterface<Step> {};

// At a limit the position cannot show whether the handler ran, so both read-outs are first
// overwritten with a text that the handler has to replace.
TEST_P(SliderStepTest, AcceleratorMovesOnePositionAndTheSliderClamps) {
    const Step& c = GetParam();
    m_frame->SetSliderPos(c.slider, c.from);
    m_frame->ControlBar()->SetText(IDC_TIMEBASE_READOUT, QStringLiteral("stale"));
    m_frame->ControlBar()->SetText(IDC_YBASE_READOUT, QStringLiteral("stale"));
    m_frame->Action(c.command)->trigger();
    EXPECT_EQ(Slider(c.slider)->value(), c.to);
    // The handler ran on the repaint, moved or not.
    const int readOut = c.slider == IDC_TIMEBASE_SLIDER ? IDC_TIMEBASE_READOUT : IDC_YBASE_READOUT;
    EXPECT_NE(Text(readOut), QStringLiteral("stale"));
}

// The cases at 1 and 2000 for the time base, and at 1 and 100 for Y, press against the end of the
// range and expect no move.
INSTANTIATE_TEST_SUITE_P(Keys, SliderStepTest,
                         ::testing::Values(Step{ID_TIMEBASE_LEFT, IDC_TIMEBASE_SLIDER, 50, 49},
                                           Step{ID_TIMEBASE_RIGHT, IDC_TIMEBASE_SLIDER, 50, 51},
                                           Step{ID_TIMEBASE_LEFT, IDC_TIMEBASE_SLIDER, 1, 1},
                                           Step{ID_TIMEBASE_RIGHT, IDC_TIMEBASE_SLIDER, 2000, 2000},
                                           Step{ID_YBASE_UP, IDC_YBASE_SLIDER, 10, 11},
                                           Step{ID_YBASE_DOWN, IDC_YBASE_SLIDER, 10, 9},
                                           Step{ID_YBASE_DOWN, IDC_YBASE_SLIDER, 1, 1},
                                           Step{ID_YBASE_UP, IDC_YBASE_SLIDER, 100, 100}));

// The seventh digit takes the number past the limit, and the field's text is replaced by 1000000.
// The document keeps its 6000 until the kill-focus handler runs, called directly here.
TEST_F(ControlBarTest, TypingAboveOneMillionCapsTheFieldAndLeavingCommitsIt) {
    SampleBuffer()->setFocus();
    SampleBuffer()->clear();
    QTest::keyClicks(SampleBuffer(), "2500000");
    EXPECT_EQ(SampleBuffer()->text(), QStringLiteral("1000000"));
    EXPECT_EQ(m_doc->m_nSampleCount, 6000u) << "typing alone commits nothing";
    g_bConfigClean = 1;
    m_frame->OnSampleBufferKillFocus();
    EXPECT_EQ(m_doc->m_nSampleCount, 1'000'000u);
    EXPECT_EQ(g_nSampleCountEntry, 1'000'000);
    EXPECT_EQ(g_bConfigClean, 0);
    EXPECT_EQ(m_doc->m_bScrollSizeDirty, 1);
}

TEST_F(ControlBarTest, EnterCommitsAtOnce) {
    SampleBuffer()->setText(QStringLiteral("1234"));
    QTest::keyClick(SampleBuffer(), Qt::Key_Return);
    EXPECT_EQ(m_doc->m_nSampleCount, 1234u);
    EXPECT_EQ(SampleBuffer()->text(), QStringLiteral("1234")) << "Enter is not inserted";
}

// The text put in the field, the count the document then holds, the text the field then shows, and
// the expected g_bConfigClean.
struct Entry {
    const char* typed;
    uint32_t committed;
    const char* shown;
    uint8_t clean;
};

class SampleEntryTest : public ControlBarTest, public ::testing::WithParamInterface<Entry> {};

// Leading digits count, so "42xyz" commits 42, and a text without any commits 0. A negative number
// is refused: the count stays 6000, the field is rewritten to show it and the settings stay clean,
// even for a value too large for 64 bits. Entering the 6000 already in force also leaves them
// clean.
TEST_P(SampleEntryTest, LeavingTheFieldCommitsOnlyAValidLength) {
    const Entry& c = GetParam();
    g_bConfigClean = 1;
    SampleBuffer()->setText(QString::fromUtf8(c.typed));
    m_frame->OnSampleBufferKillFocus();
    EXPECT_EQ(m_doc->m_nSampleCount, c.committed);
    EXPECT_EQ(SampleBuffer()->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(g_bConfigClean, c.clean);
}

INSTANTIATE_TEST_SUITE_P(Texts, SampleEntryTest,
                         ::testing::Values(Entry{"6000", 6000, "6000", 1},
                                           Entry{"abc", 0, "abc", 0}, Entry{"", 0, "", 0},
                                           Entry{"42xyz", 42, "42xyz", 0},
                                           Entry{"-5", 6000, "6000", 1},
                                           Entry{"-99999999999999999999", 6000, "6000", 1}));

TEST_F(ControlBarTest, AcceleratorActsWithTheFocusInTheField) {
    m_frame->SetSliderPos(IDC_TIMEBASE_SLIDER, 50);
    m_frame->activateWindow();
    // Window shortcuts are only matched in the active window, so without this wait the key could
    // go to the field instead.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    SampleBuffer()->setFocus();
    SampleBuffer()->setCursorPosition(0);
    // The field would take Ctrl+Left as a word move; the accelerator comes first.
    QTest::keyClick(SampleBuffer(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(Slider(IDC_TIMEBASE_SLIDER)->value(), 49);
    QTest::keyClick(SampleBuffer(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(Slider(IDC_TIMEBASE_SLIDER)->value(), 50);
}

// Forty letters after 5000 are more than the field can show. The refused key commits what is
// there, and the leading digits give 5000. The last two checks pin the boundary: the text kept
// fits, and one more letter would not.
TEST_F(ControlBarTest, TypingPastTheVisibleWidthIsRefusedAndCommits) {
    SampleBuffer()->setFocus();
    SampleBuffer()->selectAll();
    const QString typed = QStringLiteral("5000") + QString(40, u'x');
    QTest::keyClicks(SampleBuffer(), typed);
    EXPECT_EQ(m_doc->m_nSampleCount, 5000u) << "the refusal commits";
    const QString shown = SampleBuffer()->text();
    EXPECT_LT(shown.size(), typed.size());
    EXPECT_TRUE(TextFitsEdit(SampleBuffer(), shown));
    EXPECT_FALSE(TextFitsEdit(SampleBuffer(), shown + u'x'));
}

TEST_F(ControlBarTest, FocusLeavingTheFieldCommits) {
    m_frame->activateWindow();
    SampleBuffer()->setFocus();
    SampleBuffer()->setText(QStringLiteral("3000"));
    // Sent by hand, so the commit is tested through the field's own event handling without needing
    // a second widget to take the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(SampleBuffer(), &out);
    EXPECT_EQ(m_doc->m_nSampleCount, 3000u);
}

} // namespace
