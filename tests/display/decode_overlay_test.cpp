// The decoding rows drawn under the trace: the digital row at the bottom,
// the annotation rows stacked above it, and nothing drawn above the band.

#include "acquisition/scope_doc.h"
#include "display/decode_overlay.h"
#include "display/painter_dc.h"
#include "display/scope_view.h"

#include <memory>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 200;

QImage Draw(const DecodeOverlay& overlay, float timeBase, uint64_t traceStart = 0) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    CPainterDC dc(&painter, QRect(0, 0, kWidth, kHeight), false);
    DrawDecodeOverlay(dc, overlay, traceStart, timeBase, kHeight, 0, kWidth);
    dc.Flush();
    return image;
}

bool RowLit(const QImage& image, int y) {
    for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != qRgb(0, 0, 0))
            return true;
    return false;
}

TEST(DecodeOverlay, BandsSitUnderTheTraceFromTheBottomUp) {
    EXPECT_EQ(DigitalRowBand(kHeight).bottom, kHeight);
    EXPECT_EQ(DigitalRowBand(kHeight).top, kHeight - kDigitalRowHeight);
    EXPECT_EQ(AnnotationRowBand(kHeight, 0).bottom, DigitalRowBand(kHeight).top);
    EXPECT_EQ(AnnotationRowBand(kHeight, 1).bottom, AnnotationRowBand(kHeight, 0).top);
    EXPECT_EQ(AnnotationRowBand(kHeight, 1).top,
              kHeight - kDigitalRowHeight - 2 * kAnnotationRowHeight);
}

TEST(DecodeOverlay, RowsAreDrawnInTheirBandsOnly) {
    DecodeOverlay overlay;
    overlay.logic.assign(200, 1);
    std::fill(overlay.logic.begin() + 50, overlay.logic.begin() + 100, 0);
    overlay.rows.push_back({"uart: RX", {{50, 90, "A", "A"}}});
    overlay.rows.push_back({"uart: RX bits", {{10, 20, "1", "1"}}});
    const QImage image = Draw(overlay, 2.0f);
    // The digital row: high at the top of its band before sample 50, low at
    // its bottom between 50 and 100 (x = 100..200 at two pixels a sample).
    const OverlayBand digital = DigitalRowBand(kHeight);
    EXPECT_NE(image.pixel(40, digital.top + 1), qRgb(0, 0, 0));
    EXPECT_NE(image.pixel(150, digital.bottom - 1), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(150, digital.top + 1), qRgb(0, 0, 0));
    // Each annotation in its own row, at its samples' columns.
    const OverlayBand first = AnnotationRowBand(kHeight, 0);
    const OverlayBand second = AnnotationRowBand(kHeight, 1);
    const int middle0 = (first.top + first.bottom) / 2;
    const int middle1 = (second.top + second.bottom) / 2;
    EXPECT_NE(image.pixel(140, middle0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(300, middle0), qRgb(0, 0, 0));
    EXPECT_NE(image.pixel(30, middle1), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(140, middle1), qRgb(0, 0, 0));
    // Above the rows the trace's area is left alone.
    for (int y = 0; y < second.top; ++y)
        ASSERT_FALSE(RowLit(image, y)) << "row " << y;
}

// A triggered trace begins at its crossing, not at the buffer's first sample:
// the rows move left with it, so an edge sits under the trace's same sample.
TEST(DecodeOverlay, RowsFollowTheTracesTriggerAlignment) {
    DecodeOverlay overlay;
    overlay.logic.assign(300, 1);
    std::fill(overlay.logic.begin() + 150, overlay.logic.end(), 0);
    overlay.rows.push_back({"uart: RX", {{160, 200, "B", "B"}}});
    const OverlayBand digital = DigitalRowBand(kHeight);
    const OverlayBand first = AnnotationRowBand(kHeight, 0);
    const int middle = (first.top + first.bottom) / 2;
    struct Case {
        uint64_t traceStart;
        int edgeX; // (150 - traceStart) x 2
    };
    for (const Case c : {Case{0, 300}, Case{100, 100}, Case{140, 20}}) {
        const QImage image = Draw(overlay, 2.0f, c.traceStart);
        EXPECT_NE(image.pixel(c.edgeX - 4, digital.top + 1), qRgb(0, 0, 0)) << c.traceStart;
        EXPECT_EQ(image.pixel(c.edgeX + 4, digital.top + 1), qRgb(0, 0, 0)) << c.traceStart;
        EXPECT_NE(image.pixel(c.edgeX + 4, digital.bottom - 1), qRgb(0, 0, 0)) << c.traceStart;
        EXPECT_NE(image.pixel(c.edgeX + 40, middle), qRgb(0, 0, 0)) << c.traceStart;
        EXPECT_EQ(image.pixel(c.edgeX - 4, middle), qRgb(0, 0, 0)) << c.traceStart;
    }
}

// In the view itself: the rows at the bottom of the window, under the
// trace, in the box colour; none before the overlay is set.
TEST(DecodeOverlay, ViewDrawsTheRowsAtItsBottom) {
    CScopeDoc doc;
    CScopeView view{&doc};
    view.resize(800, 520);
    view.show();
    view.OnInitialUpdate();
    const QRgb boxFill = qRgb(40, 70, 140);
    const auto filledRows = [&view, boxFill] {
        const QImage shot = view.viewport()->grab().toImage();
        std::vector<int> rows;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) == boxFill) {
                    rows.push_back(y);
                    break;
                }
        return std::pair{rows, shot.height()};
    };
    EXPECT_TRUE(filledRows().first.empty());

    auto overlay = std::make_shared<DecodeOverlay>();
    overlay->logic.assign(100, 1);
    overlay->rows.push_back({"uart: RX", {{0, 60, "Hello", "H"}}});
    view.SetDecodeOverlay(overlay);
    const auto [rows, height] = filledRows();
    ASSERT_FALSE(rows.empty());
    const OverlayBand band = AnnotationRowBand(height, 0);
    EXPECT_GE(rows.front(), band.top);
    EXPECT_LE(rows.back(), band.bottom);
    EXPECT_GT(rows.front(), height / 2);
}

} // namespace
