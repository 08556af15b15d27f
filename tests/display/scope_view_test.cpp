/*
 * Paints a CScopeView over a CScopeDoc and checks the result in two ways. PaintCalls runs OnDraw
 * on a recording surface, and Pipeline shortens the recorded calls to tokens, so that the order of
 * the steps can be compared; other tests grab the viewport and look at its pixels. The fixture
 * puts a sine sweep into the document before the view is shown, and the tests then set document
 * fields directly. Trace heights are counted from a baseline 10 pixels above the viewport's
 * bottom, one pixel per sample code.
 */
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "acquisition/sweep.h"
#include "calibrator_sweep.h"
#include "display/annotations.h"
#include "display/recording_dc.h"
#include "display/scope_view.h"

#include "platform/priority.h"
#include "platform/simulated_converter.h"
#include <QImage>
#include <QScrollBar>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A document with a sine sweep and a view of it, shown on the offscreen platform.
class ScopeViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FillSine(6000, 100.0);
        view.resize(1000, 520);
        view.show();
        view.OnInitialUpdate();
    }

    void FillSine(uint32_t count, double periodSamples) {
        auto samples = doc.m_Samples.Lock();
        // The sine runs on for 16 samples past the published count. Its codes stay between 28 and
        // 228, so the cast to a byte cannot wrap.
        for (uint32_t i = 0; i < count + 16; ++i)
            samples[i] = static_cast<uint8_t>(128 + 100 * std::sin(2 * M_PI * i / periodSamples));
        doc.m_nSampleCount = count;
    }

    int ClientHeight() const { return view.viewport()->height(); }

    // The paint's calls on a surface that draws straight through (a printer).
    std::vector<DCCall> PaintCalls() {
        CRecordingDC target(CRect{0, 0, 32767, 500}, true);
        view.OnDraw(&target);
        return target.Calls();
    }

    // Declared before the view, which is built with its address: the document is constructed first
    // and destroyed last.
    CScopeDoc doc;
    CScopeView view{&doc};
};

// Pens keep their style and colour and fonts their height, which tells the steps apart.
// Coordinates are dropped, so a change of layout alone leaves the tokens as they are.
std::string Token(const DCCall& c) {
    switch (c.op) {
    case DCCall::Op::FillSolidRect:
        return "fill";
    case DCCall::Op::SelectPen:
        return c.object ? "pen(" + std::to_string(c.penStyle) + "," +
                              c.penColor.name().toStdString() + ")"
                        : "pen(null)";
    case DCCall::Op::SelectFont:
        return "font(" + std::to_string(c.fontHeight) + ")";
    case DCCall::Op::MoveTo:
        return "move";
    case DCCall::Op::LineTo:
        return "line";
    case DCCall::Op::SetTextColor:
        return "color";
    case DCCall::Op::DrawText:
        return "text";
    default:
        return "other";
    }
}

// The calls as tokens, with the trace's run of lines as one "trace".
std::vector<std::string> Pipeline(const std::vector<DCCall>& calls, CPen* stock) {
    std::vector<std::string> tokens;
    bool inTrace = false;
    for (const DCCall& c : calls) {
        // Selecting the stock pen marks the start of the trace. It is matched by object, not by
        // colour, so another black pen would not count.
        if (c.op == DCCall::Op::SelectPen && c.object == stock) {
            tokens.push_back("pen(initial)");
            inTrace = true;
            continue;
        }
        if (inTrace && (c.op == DCCall::Op::LineTo || c.op == DCCall::Op::MoveTo)) {
            // back() is valid here, since inTrace is set only after a token was pushed. However
            // many points the trace has, it yields one token.
            if (tokens.back() != "trace")
                tokens.push_back("trace");
            continue;
        }
        // Any other call ends the run, such as the font selected after the trace; moves and lines
        // after it are listed singly again.
        inTrace = false;
        tokens.push_back(Token(c));
    }
    return tokens;
}

TEST_F(ScopeViewTest, PaintRunsItsStepsInOrder) {
    doc.m_bShowTrace = 1;
    // Two distinct corners bring up the box. The next test leaves them alone and finds no box
    // lines.
    view.m_ptBoxStart = {100, 100};
    view.m_ptBoxEnd = {200, 150};
    const std::vector<std::string> expected{
        "fill",           "pen(1,#c8c8ff)", "move",     "line",        "move",
        "line",                                     // cursor lines
        "pen(1,#ff64ff)", "move",           "line", // zero line
        "font(13)",       "color",          "text", // demo notice
        "color",          "text",           "color",    "text",        "color",
        "text",                                                                // labels
        "pen(2,#ff9664)", "move",           "line",     "color",       "text", // trigger marker
        "pen(0,#78c896)", "move",           "line",     "line",        "color",
        "text",           "text", // box
        "pen(initial)",   "trace",          "font(16)", "pen(initial)"};
    EXPECT_EQ(Pipeline(PaintCalls(), StockBlackPen()), expected);
}

TEST_F(ScopeViewTest, WithoutTraceModeZeroAndNoDemoOnlyLinesAndLabelsAreDrawn) {
    // The marker and the notice are on in a fresh document, as the test above shows, so both have
    // to be switched off.
    doc.m_nTriggerMode = 0;
    doc.m_nDemoMode = 0;
    const auto calls = PaintCalls();
    EXPECT_EQ(calls[0].op, DCCall::Op::FillSolidRect);
    std::vector<QString> texts;
    for (const DCCall& c : calls)
        if (c.op == DCCall::Op::DrawText)
            texts.push_back(c.text.trimmed());
    // 7.988 V is 409 steps of 5/256 V, the same 409 at which DocumentUpdateRepaintsTheWindow looks
    // for the cursor line.
    EXPECT_EQ(texts, (std::vector<QString>{"7.988 V", "1.602 V", "Zero ( 0.000 V )"}));
    // Two cursor lines and the zero line. A fourth would mean that the box, the trigger marker or
    // the trace was drawn.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const DCCall& c) { return c.op == DCCall::Op::LineTo; }),
              3);
}

TEST_F(ScopeViewTest, TraceStartsAtTheTriggerCrossingAndRestsOnTheBaseline) {
    doc.m_bShowTrace = 1;
    doc.m_nDemoMode = 0;
    doc.m_nTriggerLevel = 128; // the sine's middle: rising crossing at sample 100
    const auto calls = PaintCalls();
    auto first = std::find_if(calls.begin(), calls.end(), [](const DCCall& c) {
        return c.op == DCCall::Op::SelectPen && c.object == StockBlackPen();
    });
    ASSERT_NE(first, calls.end());
    // The call right after the pen selection is the trace's first point: column 0, 128 pixels
    // above the baseline for a level of 128.
    ++first;
    ASSERT_EQ(first->op, DCCall::Op::MoveTo);
    EXPECT_EQ(first->x, 0);
    EXPECT_EQ(first->y, ClientHeight() - 10 - 128);
}

TEST_F(ScopeViewTest, ScrollExtentIsRecomputedOnlyWhenDirty) {
    // At 16.67 pixels a sample, 6000 samples would need about 100,000 pixels, so the extent is
    // held at 32767.
    doc.m_fTimeBase = 50.0f / 3;
    PaintCalls();
    EXPECT_EQ(doc.m_nScrollWidth, 32767u);
    EXPECT_EQ(doc.m_bScrollSizeDirty, 0);
    EXPECT_EQ(view.GetTotalSize(), (CSize{32767, 500}));
    // Across, the bar counts samples: 61 of them reach into the 1000 pixels
    // (the 61st at x = 999).
    EXPECT_EQ(view.horizontalScrollBar()->pageStep(), 61);
    // A tenth of the page in whole samples: 61 / 10 gives 6.
    EXPECT_EQ(view.horizontalScrollBar()->singleStep(), 6);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 6000 - 61);

    doc.m_fTimeBase = 1.0f; // without the dirty flag the extent stays
    PaintCalls();
    EXPECT_EQ(doc.m_nScrollWidth, 32767u);
    // Now the extent follows the time base: 6000 samples at one pixel each.
    doc.m_bScrollSizeDirty = 1;
    PaintCalls();
    EXPECT_EQ(doc.m_nScrollWidth, 6000u);
}

TEST_F(ScopeViewTest, PageCommandsMoveByATenthOfTheScreenAndStopAtTheEnds) {
    view.OnPageLeft();
    EXPECT_EQ(view.GetDeviceScrollPosition().x, 0);
    view.OnPageRight();
    EXPECT_EQ(view.GetDeviceScrollPosition().x, view.viewport()->width() / 10);
    // A hundred more steps of a tenth of the width add up to ten screens, while the sweep is about
    // six screens wide, so the position must stop where the last screen begins.
    for (int i = 0; i < 100; ++i)
        view.OnPageRight();
    EXPECT_EQ(view.GetDeviceScrollPosition().x, 6000 - view.viewport()->width());
}

TEST_F(ScopeViewTest, DocumentUpdateRepaintsTheWindow) {
    doc.m_bShowTrace = 1;
    doc.m_nDemoMode = 0;
    doc.UpdateAllViews(nullptr);
    QImage shot = view.viewport()->grab().toImage();
    // the trace in black somewhere between the baseline and the top
    int black = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < 200; ++x)
            black += shot.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_GT(black, 150);
    // a cursor-1 dash at its height
    const int y1 = ClientHeight() - 10 - 409;
    // The line is dashed, so column 900 has to fall on a dash and not in a gap. The colour is the
    // #c8c8ff of the cursor pen in PaintRunsItsStepsInOrder.
    EXPECT_EQ(shot.pixel(900, y1), qRgb(200, 200, 255));
}

TEST_F(ScopeViewTest, RendersTheDemoPicture) {
    doc.m_bShowTrace = 1;
    view.m_ptBoxStart = {300, 150};
    view.m_ptBoxEnd = {400, 300};
    const QImage shot = view.viewport()->grab().toImage();
    // The notice in its colour at the top left.
    bool notice = false;
    // One pixel of the exact colour is enough, since the edges of the letters may be blended with
    // the background.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 300; ++x)
            notice |= shot.pixel(x, y) == qRgb(255, 130, 130);
    EXPECT_TRUE(notice);
    // Setting this variable to a path saves the picture for a look by eye; the test's result does
    // not depend on it.
    if (const char* path = std::getenv("ZT_VIEW_PNG"))
        shot.save(QString::fromLocal8Bit(path));
}

// A sweep of the simulated 1 kHz calibrator, taken on the virtual clock and
// published by the capture path, then painted.
TEST_F(ScopeViewTest, DrawsACapturedSweepAlignedOnItsRisingEdge) {
    CaptureCalibratorSweep(doc, 2000);
    // A fatal assertion inside a helper returns from the helper alone, so the test has to stop
    // itself here.
    ASSERT_FALSE(HasFailure());

    uint8_t low = 255;
    uint8_t high = 0;
    {
        auto samples = doc.m_Samples.Lock();
        for (uint32_t i = 0; i < 2000; ++i) {
            low = std::min(low, samples[i]);
            high = std::max(high, samples[i]);
        }
    }
    // The swing must be well above the tolerance of 3 pixels below, or high and low could not be
    // told apart.
    ASSERT_GT(high - low, 60);
    doc.m_nDemoMode = 0;
    doc.m_bShowTrace = 1;
    doc.m_nTriggerMode = 1;
    // Halfway between the extremes, so that the edge crosses the level whatever the captured
    // amplitude.
    doc.m_nTriggerLevel = (low + high) / 2;
    const QImage shot = view.viewport()->grab().toImage();
    auto blackRows = [&](int x) {
        std::vector<int> rows;
        for (int y = 0; y < shot.height(); ++y)
            if (shot.pixel(x, y) == qRgb(0, 0, 0))
                rows.push_back(y);
        return rows;
    };
    const int base = ClientHeight() - 10;
    // Just after the rising edge the trace is high, half a period on low.
    const auto atStart = blackRows(20);
    ASSERT_FALSE(atStart.empty());
    // Rows are gathered from the top down, so front() is the highest black pixel of the column and
    // is compared with the high level; back() further down is the lowest.
    EXPECT_NEAR(atStart.front(), base - high, 3);
    // Half of the 1 ms period is 500 µs, which over 166 columns comes to about 3 µs a column. Both
    // columns lie some 20 pixels after an edge, clear of the steep part.
    const auto halfWay = blackRows(20 + 166);
    ASSERT_FALSE(halfWay.empty());
    EXPECT_NEAR(halfWay.back(), base - low, 3);
}

} // namespace
