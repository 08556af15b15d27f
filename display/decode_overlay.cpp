/*
 * Draws the decoded logic as a line at the bottom of the view and the annotation rows as labelled
 * boxes stacked above it. DrawDecodeOverlay first turns the overlay's start into an offset from
 * the trace's first sample, which places both parts. The digital row is drawn run by run, while
 * each annotation row is laid out into boxes anew at every call and then painted. Pens, font and
 * text colour are put back after use.
 */
#include "display/decode_overlay.h"

#include "display/cdc.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kLabelPixelSize = 11;

QFont LabelFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(kLabelPixelSize);
    return font;
}

// Samples before the trace's first one lie left of the picture (x < 0).
int XOf(int64_t sample, float timeBase) {
    // The product is taken in double, since a float holds whole numbers exactly only up to 2^24
    // and large sample indices would drift.
    return static_cast<int>(std::lround(static_cast<double>(sample) * timeBase));
}

// The logic as line segments, one per run: only the edges cost anything,
// so a long idle stretch is one line.
void DrawDigitalRow(CDC& dc, const DecodeOverlay& overlay, int64_t origin, float timeBase,
                    int clientHeight, int left, int right) {
    if (overlay.logic.empty())
        return;
    const OverlayBand band = DigitalRowBand(clientHeight);
    const int high = band.top + 1;
    const int low = band.bottom - 1;
    CPen pen(PS_SOLID, 0, Rgb(80, 220, 120));
    CPen* previous = dc.SelectObject(&pen);
    std::size_t runStart = 0;
    const std::size_t count = overlay.logic.size();
    // Going on to i == count closes the last run. Logic 0, 0, 1 draws a low run over samples 0 to
    // 2 at i = 2, then the high run at i = 3.
    for (std::size_t i = 1; i <= count; ++i) {
        if (i < count && overlay.logic[i] == overlay.logic[runStart])
            continue;
        const int x0 = XOf(origin + static_cast<int64_t>(runStart), timeBase);
        const int x1 = XOf(origin + static_cast<int64_t>(i), timeBase);
        if (x1 >= left && x0 <= right) {
            const int y = overlay.logic[runStart] ? high : low;
            // Long runs are cut one unit outside the visible columns, so a run that goes on beyond
            // them still reaches the border.
            dc.MoveTo(std::max(x0, left - 1), y);
            dc.LineTo(std::min(x1, right + 1), y);
            // The last run has no following level, hence no edge. Rising and falling edges are
            // both drawn from high to low and so cover the same pixels.
            if (i < count) {
                dc.MoveTo(x1, high);
                dc.LineTo(x1, low);
            }
        }
        runStart = i;
    }
    // The pen is a local, so the surface must let go of it before this returns.
    dc.SelectObject(previous);
}

void DrawAnnotationBoxes(CDC& dc, const std::vector<AnnotationBox>& boxes, OverlayBand band,
                         int left, int right) {
    CPen pen(PS_SOLID, 0, Rgb(90, 140, 230));
    CPen* previous = dc.SelectObject(&pen);
    const QColor oldText = dc.SetTextColor(Rgb(230, 230, 255));
    for (const AnnotationBox& box : boxes) {
        if (box.right < left || box.left > right)
            continue;
        // A box is at least one unit wide, so a very short annotation still shows at a small time
        // base.
        const CRect rect{box.left, band.top + 1, std::max(box.right, box.left + 1),
                         band.bottom - 1};
        dc.FillSolidRect(rect, box.count > 1 ? Rgb(60, 60, 110) : Rgb(40, 70, 140));
        // The outline returns to its starting corner: each line leaves out its end point, which
        // the next one draws as its start.
        dc.MoveTo(rect.left, rect.top);
        dc.LineTo(rect.right, rect.top);
        dc.LineTo(rect.right, rect.bottom);
        dc.LineTo(rect.left, rect.bottom);
        dc.LineTo(rect.left, rect.top);
        if (!box.label.empty())
            dc.DrawText(QString::fromStdString(box.label), rect, DT_CENTER | DT_SINGLELINE);
    }
    dc.SetTextColor(oldText);
    dc.SelectObject(previous);
}

} // namespace

OverlayBand DigitalRowBand(int clientHeight) {
    return {clientHeight - kDigitalRowHeight, clientHeight};
}

OverlayBand AnnotationRowBand(int clientHeight, std::size_t row) {
    // With a client height of 400, row 1 ends at 400 - 10 - 16 = 374 and starts at 358.
    const int bottom =
        clientHeight - kDigitalRowHeight - static_cast<int>(row) * kAnnotationRowHeight;
    return {bottom - kAnnotationRowHeight, bottom};
}

void DrawDecodeOverlay(CDC& dc, const DecodeOverlay& overlay, uint64_t traceStart, float timeBase,
                       int clientHeight, int left, int right) {
    // Where the first decoded sample sits, counted from the trace's first one.
    const int64_t first =
        static_cast<int64_t>(overlay.firstSample) - static_cast<int64_t>(traceStart);
    DrawDigitalRow(dc, overlay, first, timeBase, clientHeight, left, right);
    const QFontMetrics metrics(LabelFont());
    // Label widths for the layout come from QFontMetrics, not from the surface. The lambda refers
    // to metrics, which must outlive it.
    const auto width = [&metrics](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text));
    };
    CFont font(kLabelPixelSize, QStringLiteral("Arial"));
    CFont* previousFont = dc.SelectObject(&font);
    const int origin = XOf(first, timeBase);
    for (std::size_t r = 0; r < overlay.rows.size(); ++r) {
        const std::vector<AnnotationBox> boxes =
            LayoutAnnotationRow(overlay.rows[r].spans, timeBase, origin, width);
        DrawAnnotationBoxes(dc, boxes, AnnotationRowBand(clientHeight, r), left, right);
    }
    dc.SelectObject(previousFont);
}
