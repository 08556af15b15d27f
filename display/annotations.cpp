/*
 * Draws the cursor, zero and trigger lines with their voltages, and the measuring box with its
 * time, frequency and voltage. Stored heights become pixel rows through HeightToY and volts
 * through HeightVolts. DrawAnnotationLines must run before DrawLineLabels and DrawTriggerMarker,
 * because it stores the zero line's volts in g_fZeroVolts, which they subtract. It also returns
 * the pen that was selected before, for the caller to restore; the other drawing functions leave
 * their own pen selected.
 */
#include "display/annotations.h"

#include "acquisition/readout_format.h"
#include "display/cdc.h"
#include "display/trace.h"

#include <cmath>

float g_fZeroVolts = 0.0f;

const char* const kDemoNoticeText =
    "This is a demo signal. Press RUN to start the real signal from LPT1";
// Not a number: a box of no width has no frequency to show.
const char* const kNoFrequencyText = "---Hz";

namespace {

// Read-outs share one rounding rule with the control bar.
QString Readout(const char* format, double value) {
    // The microsecond format holds a non-ASCII sign, so the result is read as UTF-8.
    return QString::fromUtf8(FormatReadout(format, value));
}

// Length of the dotted trigger stub at the left edge, in pixels.
constexpr int kTriggerMarkerLength = 70;
// How far the box read-out's rectangle reaches beyond the box.
constexpr int kBoxTextMarginX = 50;
constexpr int kBoxTextMarginY = 14;

} // namespace

double HeightVolts(int32_t height, float inputCorrection, float yCorrection) {
    // Formed as a 32-bit integer first, wrapping as such: a height read from a
    // damaged configuration file must not overflow.
    const auto fiveTimes = static_cast<int32_t>(5u * static_cast<uint32_t>(height));
    // With both corrections at 1, a height of 256 gives 1280 / 256 = 5 V. The division needs a
    // yCorrection other than zero.
    return fiveTimes * static_cast<double>(inputCorrection) /
           (static_cast<double>(yCorrection) * 256);
}

// Heights count upwards and rows downwards, so a larger height gives a smaller y. Height 0 lies
// kBaselineOffset pixels above the bottom of the client area, and a height beyond the top gives a
// negative row.
int HeightToY(int32_t height, int clientHeight) {
    // Wraps like the 32-bit arithmetic it stands for instead of overflowing.
    const uint32_t y =
        static_cast<uint32_t>(clientHeight) - kBaselineOffset - static_cast<uint32_t>(height);
    return static_cast<int>(y);
}

// The rectangle ends at the line itself, so text drawn with DT_BOTTOM stands directly on the line.
CRect LabelRect(const ClientArea& client, int32_t height) {
    return {0, 0, client.width, HeightToY(height, client.height)};
}

QString Cursor1LabelText(double volts) {
    // Label rectangles all start at x 0; the leading spaces, 60 here and 48 and 23 below, start
    // the texts at different places even when their lines lie at the same height.
    return QString(60, u' ') + Readout("%.3f V", volts);
}

QString Cursor2LabelText(double volts) {
    return QString(48, u' ') + Readout("%.3f V", volts);
}

QString ZeroLabelText(double volts) {
    return QString(23, u' ') + QStringLiteral("Zero ( ") + Readout("%.3f V", volts) +
           QStringLiteral(" )");
}

QString TriggerLabelText(double volts) {
    return QStringLiteral("TRG   ") + Readout("%.2f V", volts);
}

QString BoxTimeText(float microseconds) {
    if (microseconds < 1000)
        return Readout("%.2f\u00B5s", microseconds);
    return Readout("%.2fms", microseconds * 0.001f);
}

QString BoxFrequencyText(float microseconds) {
    // Besides a box of no width, this catches a time that became infinite or not a number, as a
    // time base of zero would make it.
    if (microseconds == 0 || !std::isfinite(microseconds))
        return QString::fromLatin1(kNoFrequencyText);
    // The period is in microseconds, so 1000 divided by it is in kHz: 250 gives 4.000kHz, while
    // 2000 takes the branch below and gives 500Hz.
    if (microseconds < 1000)
        return Readout("%.3fkHz", 1000 / microseconds);
    return Readout("%.0fHz", 1000000 / microseconds);
}

BoxReadout ComputeBoxReadout(CPoint start, CPoint end, const AnnotationSettings& s) {
    BoxReadout readout;
    // Pixels divided by the time base are samples: 200 pixels at 2 pixels per sample and 1
    // microsecond per sample make 100 microseconds. Dragging to the left gives a negative time, so
    // the sign is dropped.
    float t = static_cast<float>(end.x - start.x) * s.samplePeriod / s.timeBase;
    if (t < 0)
        t = -t;
    readout.text = BoxTimeText(t) + QStringLiteral("   ") + BoxFrequencyText(t);

    CRect r = CRect::Spanning(start, end);
    if (start.x - end.x < kBoxTextMarginX)
        r.InflateRect(kBoxTextMarginX, kBoxTextMarginY);
    readout.textRect = r;
    // The time goes to the bottom when the box was dragged downwards and to the top otherwise,
    // which keeps it beside the horizontal leg that DrawMeasurementBox draws at end.y.
    readout.textFormat = DT_SINGLELINE | DT_CENTER | (start.y < end.y ? DT_BOTTOM : 0u);

    // Without a vertical flag the text starts at the top of its rectangle, so moving the top to
    // the middle puts the voltage half way down.
    r.top = r.top + (r.bottom - r.top) / 2;
    // One pixel is one unit of height, as in HeightToY, so the difference of rows converts
    // directly.
    double v = HeightVolts(end.y - start.y, s.inputCorrection, s.yCorrection);
    if (v < 0)
        v = -v;
    readout.voltsText = Readout("%.2fV", v);
    readout.voltsRect = r;
    // Aligned to the side where the drag began, because the vertical leg stands at start.x.
    readout.voltsFormat = DT_SINGLELINE | (start.x > end.x ? DT_RIGHT : 0u);
    return readout;
}

namespace {

void DrawHorizontalLine(CDC& dc, int32_t height, const ClientArea& client, int length) {
    const int y = HeightToY(height, client.height);
    dc.MoveTo(0, y);
    dc.LineTo(length, y);
}

} // namespace

CPen* DrawAnnotationLines(CDC& dc, const AnnotationSettings& s, const ClientArea& client,
                          uint32_t scrollWidth, CPen& cursorPen, CPen& zeroPen) {
    g_fZeroVolts = static_cast<float>(HeightVolts(s.cursor3, s.inputCorrection, s.yCorrection));
    const int width = static_cast<int>(scrollWidth);
    CPen* initialPen = dc.SelectObject(&cursorPen);
    DrawHorizontalLine(dc, s.cursor1, client, width);
    DrawHorizontalLine(dc, s.cursor2, client, width);
    dc.SelectObject(&zeroPen);
    DrawHorizontalLine(dc, s.cursor3, client, width);
    return initialPen;
}

void DrawDemoNotice(CDC& dc, const ClientArea& client) {
    dc.SetTextColor(DemoNoticeColor());
    dc.DrawText(QString::fromLatin1(kDemoNoticeText), CRect{0, 0, client.width, client.height},
                DT_SINGLELINE);
}

void DrawLineLabels(CDC& dc, const AnnotationSettings& s, const ClientArea& client) {
    constexpr unsigned kLabelFormat = DT_SINGLELINE | DT_BOTTOM | DT_NOCLIP;
    auto volts = [&](int32_t h) { return HeightVolts(h, s.inputCorrection, s.yCorrection); };
    dc.SetTextColor(CursorLabelColor());
    // Cursor voltages are relative to the zero line: a cursor at 3 V with the zero line at 1 V
    // reads 2.000 V.
    dc.DrawText(Cursor1LabelText(volts(s.cursor1) - g_fZeroVolts), LabelRect(client, s.cursor1),
                kLabelFormat);
    dc.SetTextColor(CursorLabelColor());
    dc.DrawText(Cursor2LabelText(volts(s.cursor2) - g_fZeroVolts), LabelRect(client, s.cursor2),
                kLabelFormat);
    dc.SetTextColor(ZeroLabelColor());
    // The zero line's own label shows its voltage without the subtraction.
    dc.DrawText(ZeroLabelText(volts(s.cursor3)), LabelRect(client, s.cursor3), kLabelFormat);
}

void DrawTriggerMarker(CDC& dc, const AnnotationSettings& s, const ClientArea& client,
                       CPen& triggerPen) {
    dc.SelectObject(&triggerPen);
    DrawHorizontalLine(dc, s.triggerLevel, client, kTriggerMarkerLength);
    dc.SetTextColor(TriggerLabelColor());
    const double volts = HeightVolts(s.triggerLevel, s.inputCorrection, s.yCorrection);
    dc.DrawText(TriggerLabelText(volts - g_fZeroVolts), LabelRect(client, s.triggerLevel),
                DT_SINGLELINE | DT_BOTTOM | DT_NOCLIP);
}

void DrawMeasurementBox(CDC& dc, CPoint start, CPoint end, const AnnotationSettings& s,
                        CPen& boxPen) {
    dc.SelectObject(&boxPen);
    // Only two sides are drawn, down or up from the start point and then across to the end point.
    dc.MoveTo(start.x, start.y);
    dc.LineTo(start.x, end.y);
    dc.LineTo(end.x, end.y);
    dc.SetTextColor(BoxTextColor());
    const BoxReadout readout = ComputeBoxReadout(start, end, s);
    dc.DrawText(readout.text, readout.textRect, readout.textFormat);
    dc.DrawText(readout.voltsText, readout.voltsRect, readout.voltsFormat);
}
