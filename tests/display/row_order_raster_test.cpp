/*
 * Checks that lines gathered and written later in row order give the same pixels as lines drawn
 * one by one. The RowOrderRaster tests work on bare images: Takes decides whether a line is
 * gathered, AddLine gathers it, and Draw writes what was gathered and leaves the raster empty. The
 * ImageDCRowOrder tests go through CImageDC, where held-back lines must land before later drawing
 * covers them or the image is read. The random lines come from fixed seeds, so a failing case can
 * be repeated.
 */
#include "display/line_raster.h"
#include "display/painter_dc.h"
#include "display/row_order_raster.h"

#include <QImage>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);

QImage WhiteImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}

struct Line {
    int64_t x0, y0, x1, y1;
};

// Lines of every slope, most of them steep, some reaching far outside the
// image on either axis.
std::vector<Line> RandomLines(unsigned seed, int count, int width, int height) {
    std::mt19937 random(seed);
    const auto coordinate = [&](int extent) {
        // About one coordinate in eight has a reach of 40 extents. Values run from -reach/2 to
        // just under 1.5 * reach: an extent of 100 usually gives -60 to 179, and with the long
        // reach -2000 to 5999.
        const int reach = random() % 8 == 0 ? 40 * extent : extent + 20;
        // The remainder becomes an int before the subtraction; in unsigned arithmetic a value
        // below reach / 2 would wrap.
        return int64_t(int(random() % unsigned(2 * reach)) - reach / 2);
    };
    std::vector<Line> lines;
    for (int i = 0; i < count; ++i) {
        const int64_t x0 = coordinate(width);
        const int64_t y0 = coordinate(height);
        const int64_t wide = int(random() % 7) - 3; // mostly steep: a few columns across
        const int64_t x1 = random() % 4 == 0 ? coordinate(width) : x0 + wide;
        lines.push_back({x0, y0, x1, coordinate(height)});
    }
    return lines;
}

TEST(RowOrderRaster, SetsThePixelsEachLineSetsOnItsOwn) {
    for (const auto& [width, height] : {std::pair{100, 60}, std::pair{3000, 40}, std::pair{7, 200}})
        for (unsigned seed = 1; seed <= 5; ++seed) {
            QImage reference = WhiteImage(width, height);
            QImage gathered = WhiteImage(width, height);
            RowOrderRaster rows;
            int taken = 0;
            for (const Line& l : RandomLines(seed, 400, width, height)) {
                // Gathered lines reach their image after the flat ones, so in another order than
                // here. All are black on white, so order cannot show and the comparison is of the
                // pixels set.
                RasterizeLine(reference, l.x0, l.y0, l.x1, l.y1, LineStyle{});
                if (RowOrderRaster::Takes(l.x0, l.y0, l.x1, l.y1)) {
                    rows.AddLine(gathered, l.x0, l.y0, l.x1, l.y1);
                    ++taken;
                } else {
                    RasterizeLine(gathered, l.x0, l.y0, l.x1, l.y1, LineStyle{});
                }
            }
            rows.Draw(gathered, kBlack);
            // Keeps the comparison from passing with little gathered: more than half of the 400
            // lines must have been taken.
            EXPECT_GT(taken, 200);
            EXPECT_TRUE(rows.Empty());
            EXPECT_EQ(gathered, reference) << width << "x" << height << " seed " << seed;
        }
}

TEST(RowOrderRaster, TakesOnlyLinesTallerThanWide) {
    EXPECT_TRUE(RowOrderRaster::Takes(0, 0, 0, 1));
    // dx is -1 and dy is -9: the lengths are compared, whatever the direction.
    EXPECT_TRUE(RowOrderRaster::Takes(5, 9, 4, 0));
    EXPECT_FALSE(RowOrderRaster::Takes(0, 0, 3, 3)); // a diagonal walks along x
    EXPECT_FALSE(RowOrderRaster::Takes(0, 0, 9, 1));
    EXPECT_FALSE(RowOrderRaster::Takes(2, 2, 2, 2));
}

TEST(RowOrderRaster, KeepsNothingOfALineWhollyOutsideTheImage) {
    const QImage image = WhiteImage(50, 50);
    RowOrderRaster rows;
    rows.AddLine(image, -3, 0, -3, 40);  // left of it
    rows.AddLine(image, 10, 50, 10, 90); // below it, the start row just past the last
    rows.AddLine(image, 10, 0, 10, 0);   // no length
    // Asked before any Draw, so such lines must be dropped when added, not clipped away while
    // drawing.
    EXPECT_TRUE(rows.Empty());
}

// The surface writes the lines it holds back before anything that can
// cover them or read them.
TEST(ImageDCRowOrder, HeldBackLinesComeBeforeWhatIsDrawnAfterThem) {
    CImageDC dc(40, 40);
    dc.FillSolidRect({0, 0, 40, 40}, Qt::white);
    dc.MoveTo(5, 2);
    dc.LineTo(5, 30); // steep, black: held back
    // Read at once, without a flush.
    EXPECT_EQ(dc.Image()->pixel(5, 10), kBlack);

    dc.MoveTo(10, 2);
    dc.LineTo(10, 30);
    dc.FillSolidRect({8, 5, 12, 8}, Qt::white); // covers part of it
    // If the held line were written after the fill, row 6 would be black again. Row 20 lies below
    // the rectangle and keeps the line.
    EXPECT_EQ(dc.Image()->pixel(10, 6), kWhite);
    EXPECT_EQ(dc.Image()->pixel(10, 20), kBlack);

    dc.MoveTo(15, 2);
    dc.LineTo(15, 30);
    CPen red(PS_SOLID, 0, Rgb(255, 0, 0));
    dc.SelectObject(&red);
    dc.MoveTo(15, 10);
    dc.LineTo(15, 20); // over the black one, later: red
    CPen dotted(PS_DOT, 0, Rgb(0, 0, 255));
    dc.SelectObject(&dotted);
    // The dotted line fills its gaps with this colour, so along row 25 a pixel turns blue or
    // green. The black lines at columns 5 and 15 run down to row 30 and must be covered there,
    // whichever part of the pattern falls on them.
    dc.SetBkColor(Qt::green);
    dc.MoveTo(0, 25);
    dc.LineTo(39, 25); // its gaps cover the red line's column too
    const QImage& image = *dc.Image();
    EXPECT_EQ(image.pixel(15, 15), kRed);
    EXPECT_EQ(image.pixel(15, 5), kBlack);
    EXPECT_NE(image.pixel(15, 25), kBlack);
    EXPECT_NE(image.pixel(5, 25), kBlack);
}

TEST(ImageDCRowOrder, ManyLinesInPenChangesDrawTheSamePictureAsOneAtATime) {
    const auto draw = [](bool rowOrder) {
        CImageDC dc(300, 120);
        dc.SetRowOrder(rowOrder);
        dc.FillSolidRect({0, 0, 300, 120}, Qt::white);
        CPen pens[] = {CPen(PS_SOLID, 0, Rgb(0, 0, 0)), CPen(PS_SOLID, 0, Rgb(200, 0, 0)),
                       CPen(PS_DASH, 0, Rgb(0, 0, 200)), CPen(PS_SOLID, 0, Rgb(0, 150, 0))};
        int n = 0;
        for (const Line& l : RandomLines(7, 600, 300, 120)) {
            // n is already incremented when the pen is picked: changes come at n = 1, 51, 101 and
            // give pens 0, 1, 2, then on round the four. Lines of different colours cross, so one
            // written out of turn would alter the picture.
            if (n++ % 50 == 0)
                dc.SelectObject(&pens[(n / 50) % 4]);
            dc.MoveTo(int(l.x0), int(l.y0));
            dc.LineTo(int(l.x1), int(l.y1));
        }
        return *dc.Image();
    };
    EXPECT_EQ(draw(true), draw(false));
}

} // namespace
