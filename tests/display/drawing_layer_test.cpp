/*
 * Checks the drawing surfaces from single line pixels up to whole off-screen copies. Line tests
 * paint on a CImageDC or call RasterizeLine and inspect the pixels, with ReferenceLine as a slow
 * model of the same rule. Text tests look for ink inside and outside the given rectangle. The
 * off-screen tests draw through a COffscreenDC, whose contents reach the target when it is
 * destroyed, so they keep it in an inner scope and examine the result after that scope ends.
 */
#include "display/line_raster.h"
#include "display/offscreen_dc.h"
#include "display/painter_dc.h"
#include "display/recording_dc.h"

#include <QImage>
#include <QPainter>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// Both ends must lie inside the 40 x 40 image and differ, because the test reads the pixel at each
// of them.
struct LineCase {
    CPoint from;
    CPoint to;
};

class ImageLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ImageLines, DrawTheStartAndLeaveOutTheEndInEveryDirection) {
    const auto& c = GetParam();
    CImageDC dc(40, 40);
    dc.FillSolidRect({0, 0, 40, 40}, Qt::white);
    dc.MoveTo(c.from.x, c.from.y);
    dc.LineTo(c.to.x, c.to.y);
    const QImage& image = *dc.Image();
    EXPECT_EQ(image.pixel(c.from.x, c.from.y), kBlack);
    EXPECT_EQ(image.pixel(c.to.x, c.to.y), kWhite);
    int drawn = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            drawn += image.pixel(x, y) == kBlack;
    // A line has one pixel per step of its longer axis: (2, 2) to (30, 9) sets max(28, 7) = 28
    // pixels. The end is left out, so joined segments do not draw their shared point twice.
    EXPECT_EQ(drawn, std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageLines,
                         ::testing::Values(LineCase{{2, 2}, {30, 9}}, LineCase{{30, 9}, {2, 2}},
                                           LineCase{{5, 30}, {9, 3}}, LineCase{{9, 3}, {5, 30}},
                                           LineCase{{10, 10}, {10, 20}},
                                           LineCase{{10, 20}, {10, 10}},
                                           LineCase{{3, 3}, {20, 20}}));

TEST(ImageLines, ALineToItsOwnStartDrawsNothing) {
    CImageDC dc(10, 10);
    dc.FillSolidRect({0, 0, 10, 10}, Qt::white);
    dc.MoveTo(4, 4);
    dc.LineTo(4, 4);
    EXPECT_EQ(dc.Image()->pixel(4, 4), kWhite);
}

TEST(ImageLines, DottedPenPaintsItsGapsInTheBackgroundColour) {
    CImageDC dc(80, 10);
    dc.FillSolidRect({0, 0, 80, 10}, Qt::red); // also becomes the background colour
    dc.SetBkColor(Qt::white);
    CPen dotted(PS_DOT, 0, Rgb(255, 150, 100));
    dc.SelectObject(&dotted);
    dc.MoveTo(0, 5);
    dc.LineTo(70, 5);
    const QImage& image = *dc.Image();
    int dots = 0;
    int gaps = 0;
    for (int x = 0; x < 70; ++x) {
        const QRgb p = image.pixel(x, 5);
        dots += p == qRgb(255, 150, 100);
        gaps += p == kWhite;
    }
    EXPECT_GT(dots, 20);
    EXPECT_GT(gaps, 20);
    // Dots and gaps together cover the whole length, so no pixel of the line is left in the red
    // underneath.
    EXPECT_EQ(dots + gaps, 70);
    EXPECT_EQ(image.pixel(70, 5), qRgb(255, 0, 0)); // the end stays out
}

TEST(ImageLines, PartlyOutsideTheImageDrawsTheInsidePart) {
    CImageDC dc(20, 20);
    // Logical x = 100 is image column 0, so the line starts 100 pixels left of the image and ends
    // far to its right.
    dc.SetWindowOrg(100, 0);
    dc.FillSolidRect({100, 0, 120, 20}, Qt::white);
    dc.MoveTo(0, 10);
    dc.LineTo(32767, 10);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(dc.Image()->pixel(x, 10), kBlack) << x;
    EXPECT_EQ(dc.GetClipBox(), (CRect{100, 0, 120, 20}));
}

// The rule written out pixel by pixel: pixel k of steps along the longer
// axis, the shorter one moved by round(k * minor / steps) with halves away
// from the start, the pattern's gaps in the gap colour, off-image pixels
// skipped.
QImage ReferenceLine(QImage image, CPoint from, CPoint to, const LineStyle& style) {
    const int dx = to.x - from.x;
    const int dy = to.y - from.y;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const int minor = xMajor ? dy : dx;
    for (int k = 0; k < steps; ++k) {
        // Adding steps before dividing by 2 * steps rounds to nearest. With minor 1 and steps 2, k
        // = 1 gives (2 + 2) / 4 = 1, a half moved away from the start. The sign is applied
        // afterwards, so a falling line mirrors a rising one.
        const int offset = (2 * k * std::abs(minor) + steps) / (2 * steps) * (minor < 0 ? -1 : 1);
        const int major = k * ((xMajor ? dx : dy) > 0 ? 1 : -1);
        const int x = from.x + (xMajor ? major : offset);
        const int y = from.y + (xMajor ? offset : major);
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
            continue;
        // k counts from the line's start, also over skipped pixels, so cutting a line at an edge
        // does not shift its pattern. With 3 on in a period of 6, steps 0..2 are drawn and 3..5
        // are gap. A period of 0 means solid, and testing it first avoids a division by zero.
        const bool gap = style.period > 0 && k % style.period >= style.on;
        image.setPixel(x, y, gap ? style.gapColor : style.color);
    }
    return image;
}

// Level, upright and sloped lines, solid and patterned, inside the image and
// cut by any of its edges, pixel for pixel as the rule has them.
TEST(ImageLines, EveryPixelFollowsTheRuleAlsoWhereAnEdgeCutsThePattern) {
    // The fields are colour, gap colour, steps drawn and period. The blue gap colour differs from
    // the white image, so gaps that are not painted would be noticed.
    const LineStyle solid{qRgb(0, 0, 0), kWhite, 0, 0};
    const LineStyle dotted{qRgb(255, 150, 100), qRgb(0, 0, 255), 3, 6};
    const LineStyle dashed{qRgb(10, 200, 10), qRgb(0, 0, 255), 18, 24};
    const std::vector<int> coordinates{-37, -5, 0, 3, 17, 29, 30, 41, 66};
    QImage blank(30, 20, QImage::Format_RGB32);
    blank.fill(kWhite);
    for (const LineStyle& style : {solid, dotted, dashed})
        for (int x0 : coordinates)
            for (int y0 : {-9, 0, 7, 19, 33})
                for (int x1 : coordinates)
                    for (int y1 : {-20, 2, 7, 25}) {
                        // A line without length has its own test above.
                        if (x0 == x1 && y0 == y1)
                            continue;
                        QImage drawn = blank;
                        RasterizeLine(drawn, CPoint{x0, y0}, CPoint{x1, y1}, style);
                        const QImage expected =
                            ReferenceLine(blank, CPoint{x0, y0}, CPoint{x1, y1}, style);
                        ASSERT_EQ(drawn, expected) << "(" << x0 << "," << y0 << ") -> (" << x1
                                                   << "," << y1 << ") period " << style.period;
                    }
}

// The ends are logical coordinates, while the expected pixels are image coordinates, after the
// window origin has been subtracted.
struct FarLineCase {
    const char* name;
    CPoint from;
    CPoint to;
    CPoint windowOrg;
    std::vector<CPoint> drawn; // image pixels the line must set
};

class FarImageLines : public ::testing::TestWithParam<FarLineCase> {};

// Ends anywhere in the int range, also moved by a window origin, cross the
// image where the exact line does.
TEST_P(FarImageLines, CrossTheImageWhereTheExactLineDoes) {
    const auto& c = GetParam();
    CImageDC dc(20, 20);
    dc.SetWindowOrg(c.windowOrg.x, c.windowOrg.y);
    dc.FillSolidRect({c.windowOrg.x, c.windowOrg.y, c.windowOrg.x + 20, c.windowOrg.y + 20},
                     Qt::white);
    dc.MoveTo(c.from.x, c.from.y);
    dc.LineTo(c.to.x, c.to.y);
    int painted = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            painted += dc.Image()->pixel(x, y) == kBlack;
    // The count together with the check of each listed pixel proves that the line set those pixels
    // and no others. An empty list means nothing may be painted.
    EXPECT_EQ(painted, static_cast<int>(c.drawn.size())) << c.name;
    for (const CPoint p : c.drawn)
        EXPECT_EQ(dc.Image()->pixel(p.x, p.y), kBlack) << c.name << " " << p.x << "," << p.y;
}

constexpr int kMin = INT32_MIN;
constexpr int kMax = INT32_MAX;

std::vector<CPoint> Column(int x) {
    std::vector<CPoint> points;
    for (int y = 0; y < 20; ++y)
        points.push_back({x, y});
    return points;
}

std::vector<CPoint> Diagonal() {
    std::vector<CPoint> points;
    for (int i = 0; i < 20; ++i)
        points.push_back({i, i});
    return points;
}

// The origins push coordinates past the int range. In vertical_scrolled, kMin - 300 wrapped to 32
// bits would become 2147483348, next to the other end at kMax - 300, and the line would miss the
// image instead of crossing it.
INSTANTIATE_TEST_SUITE_P(
    Extremes, FarImageLines,
    ::testing::Values(FarLineCase{"vertical_through", {7, kMin}, {7, kMax}, {0, 0}, Column(7)},
                      FarLineCase{"vertical_scrolled", {7, kMax}, {7, kMin}, {0, 300}, Column(7)},
                      FarLineCase{"horizontal_far_above", {0, kMin}, {kMax, kMin}, {0, 50}, {}},
                      FarLineCase{"horizontal_far_below", {kMin, kMax}, {kMax, kMax}, {0, -50}, {}},
                      // Both axes span the whole range: exactly the diagonal.
                      FarLineCase{"diagonal", {kMin, kMin}, {kMax, kMax}, {0, 0}, Diagonal()},
                      FarLineCase{
                          "diagonal_reversed", {kMax, kMax}, {kMin, kMin}, {0, 0}, Diagonal()}),
    [](const ::testing::TestParamInfo<FarLineCase>& c) { return std::string(c.param.name); });

TEST(DrawText, FarAwayRectanglesDrawNothingAndDoNotOverflow) {
    struct Case {
        CRect rect;
        unsigned format;
    };
    // Each rectangle strains a different sum: a bottom so low in the range that subtracting the
    // text height leaves it, a top and bottom near the maximum, a width of 2^32 - 1 to centre in,
    // and right edges at either end of the range.
    const Case cases[] = {
        {{0, 0, 200, kMin + 5}, DT_SINGLELINE | DT_BOTTOM | DT_NOCLIP},
        {{0, kMax - 3, 200, kMax}, DT_SINGLELINE | DT_BOTTOM | DT_NOCLIP},
        {{kMin, kMin, kMax, kMin + 40}, DT_SINGLELINE | DT_CENTER},
        {{kMin, kMin, kMin + 10, kMin + 10}, DT_SINGLELINE | DT_RIGHT},
        {{kMax - 10, 0, kMax, 40}, DT_SINGLELINE | DT_RIGHT | DT_NOCLIP},
    };
    for (const Case& c : cases) {
        CImageDC dc(200, 40);
        dc.SetWindowOrg(0, 10);
        dc.FillSolidRect({0, 10, 200, 50}, Qt::white);
        dc.SetBkColor(Qt::red); // the opaque text background would show
        CFont font(13, "Arial");
        dc.SelectObject(&font);
        dc.SetTextColor(Qt::black);
        // The returned height is positive even though no pixel of the text is visible.
        EXPECT_GT(dc.DrawText("TRG   0.51 V", c.rect, c.format), 0);
        bool painted = false;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                painted |= dc.Image()->pixel(x, y) != kWhite;
        EXPECT_FALSE(painted) << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                              << c.rect.bottom;
    }
}

TEST(DrawText, ClipsToItsRectangleUnlessNoClip) {
    // The same text, much wider than its 30 pixels, is drawn with and without the flag; ink right
    // of x = 30 must appear just with it.
    for (const unsigned noclip : {0u, unsigned(DT_NOCLIP)}) {
        CImageDC dc(200, 40);
        dc.FillSolidRect({0, 0, 200, 40}, Qt::white);
        CFont font(13, "Arial");
        dc.SelectObject(&font);
        dc.SetTextColor(Qt::black);
        dc.DrawText("WWWWWWWWWW", CRect{0, 0, 30, 20}, DT_SINGLELINE | noclip);
        bool inkBeyond = false;
        for (int y = 0; y < 20; ++y)
            for (int x = 30; x < 200; ++x)
                inkBeyond |= dc.Image()->pixel(x, y) != kWhite;
        EXPECT_EQ(inkBeyond, noclip != 0);
    }
}

TEST(DrawText, IsOpaqueAndBottomAligned) {
    CImageDC dc(300, 60);
    dc.FillSolidRect({0, 0, 300, 60}, Qt::white);
    CPen pen(PS_SOLID, 0, Qt::blue);
    dc.SelectObject(&pen);
    // Blue lines fill the surface first, so that any pixel the text background covers is visible
    // as a change to white.
    for (int y = 0; y < 60; ++y) {
        dc.MoveTo(0, y);
        dc.LineTo(300, y);
    }
    CFont font(13, "Arial");
    dc.SelectObject(&font);
    dc.DrawText(QString(10, ' ') + "1.602 V", CRect{0, 0, 300, 40},
                DT_SINGLELINE | DT_BOTTOM | DT_NOCLIP);
    // The blanks paint the background over the lines, down to the bottom.
    EXPECT_EQ(dc.Image()->pixel(5, 39), kWhite);
    // Row 40 is the rectangle's exclusive bottom and keeps its line. Row 20 is above the single
    // text row, so the background covers the text's height and not the whole rectangle.
    EXPECT_EQ(dc.Image()->pixel(5, 40), qRgb(0, 0, 255));
    EXPECT_EQ(dc.Image()->pixel(5, 20), qRgb(0, 0, 255));
}

TEST(OffscreenDC, CopiesOnceToTheClipBoxOfAScrolledTarget) {
    QImage window(200, 100, QImage::Format_RGB32);
    window.fill(Qt::green);
    QPainter painter(&window);
    {
        // The part of the window that needs painting, with the view scrolled by 1000.
        CPainterDC target(&painter, QRect(50, 20, 60, 30), false);
        // The origin moves logical x = 1000 to window column 0, so the clip box starts at 50 +
        // 1000 = 1050 while y is unchanged.
        target.SetViewportOrg(-1000, 0);
        ASSERT_EQ(target.GetClipBox(), (CRect{1050, 20, 1110, 50}));
        // Declared after the target, so it is destroyed first and its copy still finds the target
        // and painter alive.
        COffscreenDC surface(&target);
        EXPECT_TRUE(surface.IsOffscreen());
        EXPECT_EQ(surface.Area(), (CRect{1050, 20, 1110, 50}));
        surface.MoveTo(1050, 30);
        surface.LineTo(1200, 30);
    }
    painter.end();
    // Columns 49 and 110 and row 50 are the first pixels outside the copied area and must stay
    // green. The line was drawn on to x = 1200 but ends at the area's last column, 109.
    EXPECT_EQ(window.pixel(49, 30), qRgb(0, 255, 0));
    EXPECT_EQ(window.pixel(50, 20), kWhite);
    EXPECT_EQ(window.pixel(50, 30), kBlack);
    EXPECT_EQ(window.pixel(109, 30), kBlack);
    EXPECT_EQ(window.pixel(109, 49), kWhite);
    EXPECT_EQ(window.pixel(110, 30), qRgb(0, 255, 0));
    EXPECT_EQ(window.pixel(50, 50), qRgb(0, 255, 0));
}

TEST(OffscreenDC, BuildsAMemorySurfaceTheSizeOfTheClipBoxAndBlitsItOnce) {
    CRecordingDC target(CRect{0, 0, 100, 50});
    target.SetViewportOrg(-300, 0); // scrolled: clip box 300..400
    // Drops what the setup recorded, so that the counts below cover the off-screen surface alone.
    target.Clear();
    {
        COffscreenDC surface(&target);
        surface.MoveTo(300, 10);
        surface.LineTo(350, 10);
    }
    const auto creates = target.CallsOf(DCCall::Op::CreateCompatibleDC);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].x, 100);
    EXPECT_EQ(creates[0].y, 50);
    const auto origins = target.CallsOf(DCCall::Op::SetWindowOrg);
    ASSERT_EQ(origins.size(), 1u);
    EXPECT_EQ(origins[0].x, 300);
    const auto fills = target.CallsOf(DCCall::Op::FillSolidRect);
    ASSERT_EQ(fills.size(), 1u);
    // Surface 1 is the memory surface and 0 the target itself. The white fill must go to the
    // former and the final copy to the latter, both in logical coordinates that include the
    // scroll.
    EXPECT_EQ(fills[0].surface, 1);
    EXPECT_EQ(fills[0].rect, (CRect{300, 0, 400, 50}));
    const auto blits = target.CallsOf(DCCall::Op::BitBlt);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].surface, 0);
    EXPECT_EQ(blits[0].rect, (CRect{300, 0, 400, 50}));
    EXPECT_EQ(target.Calls().back().op, DCCall::Op::BitBlt);
}

TEST(OffscreenDC, DrawsStraightOntoAPrinter) {
    // The second argument marks the surface as a printer. Drawing then goes directly to surface 0,
    // with no memory surface and no copy.
    CRecordingDC printer(CRect{0, 0, 1000, 800}, true);
    {
        COffscreenDC surface(&printer);
        EXPECT_FALSE(surface.IsOffscreen());
        surface.MoveTo(0, 10);
        surface.LineTo(50, 10);
    }
    EXPECT_TRUE(printer.CallsOf(DCCall::Op::CreateCompatibleDC).empty());
    EXPECT_TRUE(printer.CallsOf(DCCall::Op::BitBlt).empty());
    ASSERT_EQ(printer.CallsOf(DCCall::Op::LineTo).size(), 1u);
    EXPECT_EQ(printer.CallsOf(DCCall::Op::LineTo)[0].surface, 0);
}

TEST(MapMode, PrintingScaleMapsOneLogicalUnitToSixDeviceUnits) {
    QImage page(600, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    {
        CPainterDC dc(&painter, page.rect(), true);
        dc.SetMapMode(MM_ISOTROPIC);
        dc.SetWindowExt(1, 1);
        dc.SetViewportExt(6, 6);
        // 600 device pixels at 6 per logical unit make a clip box of 100 units.
        EXPECT_EQ(dc.GetClipBox(), (CRect{0, 0, 100, 100}));
        COffscreenDC surface(&dc);
        EXPECT_FALSE(surface.IsOffscreen());
        surface.MoveTo(10, 50);
        surface.LineTo(90, 50);
    }
    painter.end();
    EXPECT_EQ(page.pixel(300, 300), kBlack); // logical (50, 50)
    EXPECT_EQ(page.pixel(300, 306), kWhite); // one logical unit below: still one device pixel thin
    // Device column 30 is logical x = 5, before the line's start at 10.
    EXPECT_EQ(page.pixel(30, 300), kWhite);  // left of logical x = 10
}

} // namespace
