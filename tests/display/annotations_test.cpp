/*
 * Checks the text, rectangles, pens and colours that the annotation drawing produces. Most tests
 * draw into a CRecordingDC and read the recorded calls back, the box readouts compare the values
 * ComputeBoxReadout returns, and one suite paints a real image and counts changed pixels. Heights
 * are pixels above a baseline 10 pixels over the client's bottom edge, so with the 480-pixel
 * client a height h lands on y = 470 - h. A height of 256 stands for 5 V when both corrections are
 * 1.
 */
#include "display/annotations.h"
#include "display/cdc.h"
#include "display/painter_dc.h"
#include "display/recording_dc.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

const ClientArea kClient{800, 480};

// Draws lines, labels and trigger marker in that order and keeps just the DrawText calls. The
// tests index the result by position: two cursors, the zero line, then the trigger text.
std::vector<DCCall> LabelCalls(const AnnotationSettings& s) {
    CRecordingDC dc;
    CPen cursorPen(PS_DASH, 0, Rgb(200, 200, 255));
    CPen zeroPen(PS_DASH, 0, Rgb(255, 100, 255));
    CPen triggerPen(PS_DOT, 0, Rgb(255, 150, 100));
    DrawAnnotationLines(dc, s, kClient, 6000, cursorPen, zeroPen);
    DrawLineLabels(dc, s, kClient);
    DrawTriggerMarker(dc, s, kClient, triggerPen);
    return dc.CallsOf(DCCall::Op::DrawText);
}

TEST(Labels, DefaultsShowTheirVoltsWithTheirBlanks) {
    const auto texts = LabelCalls(AnnotationSettings{});
    ASSERT_EQ(texts.size(), 4u);
    // At 5/256 V a pixel the default heights give 409 -> 7.988 V, 82 -> 1.602 V and 26 -> 0.51 V.
    // The run of leading blanks is part of the expected string, and it differs per label.
    EXPECT_EQ(texts[0].text, QString(60, ' ') + "7.988 V");
    EXPECT_EQ(texts[1].text, QString(48, ' ') + "1.602 V");
    EXPECT_EQ(texts[2].text, "                       Zero ( 0.000 V )");
    EXPECT_EQ(texts[3].text, "TRG   0.51 V");
    EXPECT_EQ(g_fZeroVolts, 0.0f);

    const QColor colors[] = {QColor(50, 150, 255), QColor(50, 150, 255), QColor(255, 80, 255),
                             QColor(255, 120, 70)};
    const int heights[] = {409, 82, 0, 26};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(texts[i].color, colors[i]) << i;
        // The rectangle ends on the labelled line's own y, for example 470 - 409 = 61, so
        // DT_BOTTOM puts the text directly above that line.
        EXPECT_EQ(texts[i].rect, (CRect{0, 0, 800, 470 - heights[i]})) << i;
        EXPECT_EQ(texts[i].format, unsigned(DT_SINGLELINE | DT_BOTTOM | DT_NOCLIP)) << i;
    }
}

TEST(Labels, ZeroLineMovedToCursorTwoShiftsTheOthers) {
    AnnotationSettings s;
    // cursor3 is the zero line's height. The other readings become differences from it: (409 - 82)
    // * 5 / 256 = 6.387 V, 82 - 82 = 0 V and (26 - 82) * 5 / 256 = -1.09 V. The zero label itself
    // is still measured from the baseline.
    s.cursor3 = 82;
    const auto texts = LabelCalls(s);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, QString(60, ' ') + "6.387 V");
    EXPECT_EQ(texts[1].text, QString(48, ' ') + "0.000 V");
    EXPECT_EQ(texts[2].text, "                       Zero ( 1.602 V )");
    EXPECT_EQ(texts[3].text, "TRG   -1.09 V");
}

TEST(Labels, VoltsFollowTheInputAndYCorrections) {
    // 5 * 256 * 2.0 / (2.0 * 256) = 5 V
    EXPECT_DOUBLE_EQ(HeightVolts(256, 2.0f, 2.0f), 5.0);
    EXPECT_DOUBLE_EQ(HeightVolts(-128, 1.0f, 1.0f), -2.5);
}

TEST(Labels, HeightsFromADamagedFileWrapInsteadOfOverflowing) {
    // 5 * (2^31 - 1) wraps to 2^31 - 5 in 32 bits.
    EXPECT_DOUBLE_EQ(HeightVolts(INT32_MAX, 1.0f, 1.0f), 2147483643.0 / 256);
    // 500 - 10 + 2^31 does not fit an int, so the expected value is formed in unsigned arithmetic
    // and then converted.
    EXPECT_EQ(HeightToY(INT32_MIN, 500), static_cast<int>(490u + 0x80000000u));
    AnnotationSettings s;
    s.cursor1 = INT32_MAX;
    s.cursor3 = INT32_MIN;
    EXPECT_EQ(LabelCalls(s).size(), 4u);
}

class FarAwayHeights : public ::testing::TestWithParam<int32_t> {};

// Through the image surface a scrolled view paints on: lines and labels of
// heights near the ends of the 32-bit range lie far outside it and leave
// every pixel in the background colour.
TEST_P(FarAwayHeights, PaintNothingOnTheImageSurface) {
    CImageDC dc(300, 120);
    dc.SetWindowOrg(40, 200); // scrolled: the offset is subtracted from every y
    dc.FillSolidRect({40, 200, 340, 320}, Qt::white);
    AnnotationSettings s;
    // One extreme height goes to both cursors, the zero line and the trigger, so a single stray
    // line or label of any of them makes the pixel count nonzero.
    s.cursor1 = s.cursor2 = s.cursor3 = s.triggerLevel = GetParam();
    CPen cursorPen(PS_DASH, 0, Rgb(200, 200, 255));
    CPen zeroPen(PS_DASH, 0, Rgb(255, 100, 255));
    CPen triggerPen(PS_DOT, 0, Rgb(255, 150, 100));
    CFont font(13, QStringLiteral("Arial"));
    dc.SelectObject(&font);
    const ClientArea client{300, 480};
    DrawAnnotationLines(dc, s, client, 32767, cursorPen, zeroPen);
    DrawLineLabels(dc, s, client);
    DrawTriggerMarker(dc, s, client, triggerPen);
    dc.Flush();
    const QImage& image = *dc.Image();
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_EQ(painted, 0);
}

// Values on both sides of the point where 470 - h leaves the int range: INT32_MIN + 470 gives
// 2^31, one too many, while INT32_MIN + 490 gives 2^31 - 20, which still fits. The powers of two
// are far away without any overflow.
INSTANTIATE_TEST_SUITE_P(Extremes, FarAwayHeights,
                         ::testing::Values(INT32_MIN, INT32_MIN + 470, INT32_MIN + 490, -(1 << 30),
                                           1 << 30, INT32_MAX - 5, INT32_MAX));

TEST(Lines, SpanTheScrollWidthInTheirPens) {
    CRecordingDC dc;
    CPen cursorPen(PS_DASH, 0, Rgb(200, 200, 255));
    CPen zeroPen(PS_DASH, 0, Rgb(255, 100, 255));
    AnnotationSettings s;
    // A negative height is legal and is not clamped: 470 + 20 = 490, which is even below the
    // 480-pixel client.
    s.cursor3 = -20; // below the baseline
    CPen* initial = DrawAnnotationLines(dc, s, kClient, 1234, cursorPen, zeroPen);
    // The function hands back the pen a fresh surface starts with, not one of the two passed in,
    // so a caller can select it again afterwards.
    EXPECT_EQ(initial, StockBlackPen());
    const auto lines = dc.CallsOf(DCCall::Op::LineTo);
    const auto moves = dc.CallsOf(DCCall::Op::MoveTo);
    ASSERT_EQ(lines.size(), 3u);
    const int ys[] = {470 - 409, 470 - 82, 490};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(moves[i].x, 0);
        EXPECT_EQ(moves[i].y, ys[i]);
        EXPECT_EQ(lines[i].x, 1234);
        EXPECT_EQ(lines[i].y, ys[i]);
    }
    EXPECT_EQ(lines[0].penColor, QColor(200, 200, 255));
    EXPECT_EQ(lines[2].penColor, QColor(255, 100, 255));
    EXPECT_EQ(lines[2].penStyle, PS_DASH);
}

// The marker runs from the left edge to x = 70 whatever the client's width, at the trigger
// height's y of 470 - 26 = 444.
TEST(TriggerMarker, IsASeventyPixelDottedStub) {
    CRecordingDC dc;
    CPen triggerPen(PS_DOT, 0, Rgb(255, 150, 100));
    DrawTriggerMarker(dc, AnnotationSettings{}, kClient, triggerPen);
    const auto line = dc.CallsOf(DCCall::Op::LineTo);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].x, 70);
    EXPECT_EQ(line[0].y, 470 - 26);
    EXPECT_EQ(line[0].penStyle, PS_DOT);
}

// A drag from start to end in pixels and the two strings it must yield. With the default settings
// one pixel across lasts samplePeriod microseconds, so 50 pixels at 10 are 500 µs, or 2 kHz.
struct BoxCase {
    const char* name;
    CPoint start;
    CPoint end;
    float samplePeriod;
    QString text;
    QString volts;
};

class BoxReadouts : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxReadouts, ReadTimeFrequencyAndVolts) {
    const auto& c = GetParam();
    AnnotationSettings s;
    s.samplePeriod = c.samplePeriod;
    const BoxReadout r = ComputeBoxReadout(c.start, c.end, s);
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.voltsText, c.volts) << c.name;
}

// These pin the unit changes: 1000 µs already reads as 1.00ms, while 1000 Hz stays in Hz.
// Direction does not alter the values, as both differences are taken without sign. A zero time,
// from no width or no sample period, must print dashes because it has no frequency.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxReadouts,
    ::testing::Values(
        BoxCase{"50 px", {100, 100}, {150, 120}, 10.0f, "500.00\u00B5s   2.000kHz", "0.39V"},
        BoxCase{"100 px is 1000 us", {100, 100}, {200, 100}, 10.0f, "1.00ms   1000Hz", "0.00V"},
        BoxCase{"leftwards", {200, 100}, {100, 100}, 10.0f, "1.00ms   1000Hz", "0.00V"},
        BoxCase{"64 px down", {10, 10}, {20, 74}, 1.0f, "10.00\u00B5s   100.000kHz", "1.25V"},
        BoxCase{"64 px up", {10, 74}, {20, 10}, 1.0f, "10.00\u00B5s   100.000kHz", "1.25V"},
        BoxCase{"straight down", {10, 10}, {10, 50}, 1.0f, "0.00\u00B5s   ---Hz", "0.78V"},
        BoxCase{"no sample period", {10, 10}, {60, 50}, 0.0f, "0.00\u00B5s   ---Hz", "0.78V"}));

TEST(BoxReadouts, RightwardDownwardBoxIsInflatedAndBottomAligned) {
    const BoxReadout r = ComputeBoxReadout({100, 100}, {300, 180}, AnnotationSettings{});
    // The box 100,100..300,180 grows by 50 pixels at each side and 14 at top and bottom. The volts
    // start at the vertical middle of the grown box, (86 + 194) / 2 = 140.
    EXPECT_EQ(r.textRect, (CRect{50, 86, 350, 194}));
    EXPECT_EQ(r.textFormat, unsigned(DT_SINGLELINE | DT_CENTER | DT_BOTTOM));
    EXPECT_EQ(r.voltsRect, (CRect{50, 140, 350, 194}));
    EXPECT_EQ(r.voltsFormat, unsigned(DT_SINGLELINE));
}

TEST(BoxReadouts, BoxDraggedFarLeftIsNotInflated) {
    // 60 px to the left and 5 px down: clipped to a rectangle 5 px high.
    const BoxReadout r = ComputeBoxReadout({200, 100}, {140, 105}, AnnotationSettings{});
    EXPECT_EQ(r.textRect, (CRect{140, 100, 200, 105}));
    EXPECT_EQ(r.textFormat, unsigned(DT_SINGLELINE | DT_CENTER | DT_BOTTOM));
    // The middle is an integer division, (100 + 105) / 2 = 102. Dragging leftwards adds DT_RIGHT
    // to the volts.
    EXPECT_EQ(r.voltsRect, (CRect{140, 102, 200, 105}));
    EXPECT_EQ(r.voltsFormat, unsigned(DT_SINGLELINE | DT_RIGHT));
}

TEST(BoxReadouts, NarrowLeftwardUpwardBoxIsInflatedAndTopAligned) {
    const BoxReadout r = ComputeBoxReadout({200, 100}, {170, 60}, AnnotationSettings{});
    // Only 30 pixels leftwards, so the ordered box 170,60..200,100 is inflated like a rightward
    // one. Dragging upwards drops DT_BOTTOM from the time text.
    EXPECT_EQ(r.textRect, (CRect{120, 46, 250, 114}));
    EXPECT_EQ(r.textFormat, unsigned(DT_SINGLELINE | DT_CENTER));
    EXPECT_EQ(r.voltsFormat, unsigned(DT_SINGLELINE | DT_RIGHT));
}

TEST(MeasurementBox, IsAnLFromTheStartThenAlongTheEnd) {
    CRecordingDC dc;
    CPen boxPen(PS_SOLID, 0, Rgb(120, 200, 150));
    DrawMeasurementBox(dc, {10, 20}, {80, 90}, AnnotationSettings{}, boxPen);
    const auto& c = dc.Calls();
    ASSERT_GE(c.size(), 7u);
    // Call 0 precedes the path, so the vertical leg is call 2 and the horizontal leg call 3.
    EXPECT_EQ(c[1].op, DCCall::Op::MoveTo);
    EXPECT_EQ((CPoint{c[1].x, c[1].y}), (CPoint{10, 20}));
    EXPECT_EQ((CPoint{c[2].x, c[2].y}), (CPoint{10, 90}));
    EXPECT_EQ((CPoint{c[3].x, c[3].y}), (CPoint{80, 90}));
    EXPECT_EQ(c[3].penColor, QColor(120, 200, 150));
    const auto texts = dc.CallsOf(DCCall::Op::DrawText);
    ASSERT_EQ(texts.size(), 2u);
    // Both texts use the pen's colour with 40 taken off each channel: 120, 200, 150 becomes 80,
    // 160, 110.
    EXPECT_EQ(texts[0].color, QColor(80, 160, 110));
    EXPECT_EQ(texts[1].color, QColor(80, 160, 110));
}

TEST(DemoNotice, TopLeftOfTheClientClipped) {
    CRecordingDC dc;
    DrawDemoNotice(dc, kClient);
    const auto texts = dc.CallsOf(DCCall::Op::DrawText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "This is a demo signal. Press RUN to start the real signal from LPT1");
    EXPECT_EQ(texts[0].rect, (CRect{0, 0, 800, 480}));
    EXPECT_EQ(texts[0].format, unsigned(DT_SINGLELINE));
    EXPECT_EQ(texts[0].color, QColor(255, 130, 130));
}

} // namespace
