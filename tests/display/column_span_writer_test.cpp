/*
 * Checks that ColumnSpanWriter sets exactly the pixels RasterizeLine sets for the same path, and
 * when an image surface lets callers write to its pixels directly. A path goes through the writer
 * as MoveTo, then LineTo or ColumnTo, then Finish, before the image is compared. The writer gets
 * path coordinates and applies the target's offset, whereas the reference lines are offset
 * beforehand.
 */
#include "display/column_span_writer.h"
#include "display/line_raster.h"
#include "display/painter_dc.h"
#include "display/pixel_target.h"

#include <QImage>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

QImage WhiteImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}

// The target only borrows the image's memory, so the image must outlive the writer. The stride
// counts 32-bit pixels, hence the division of the byte count by 4.
PixelTarget TargetOn(QImage& image, int64_t offsetX, int64_t offsetY) {
    PixelTarget target;
    target.image = &image;
    target.bits = reinterpret_cast<uint32_t*>(image.bits());
    target.stride = image.bytesPerLine() / 4;
    target.width = image.width();
    target.height = image.height();
    target.offsetX = offsetX;
    target.offsetY = offsetY;
    target.color = kBlack;
    return target;
}

struct Point {
    int x, y;
};

// A path drawn by the writer against the same path line by line.
void ExpectSamePixels(const std::vector<Point>& path, int64_t offsetX, int64_t offsetY) {
    QImage reference = WhiteImage(40, 30);
    LineStyle style;
    style.color = kBlack;
    for (std::size_t i = 1; i < path.size(); ++i)
        RasterizeLine(reference, path[i - 1].x + offsetX, path[i - 1].y + offsetY,
                      path[i].x + offsetX, path[i].y + offsetY, style);
    QImage written = WhiteImage(40, 30);
    {
        ColumnSpanWriter writer(TargetOn(written, offsetX, offsetY));
        writer.MoveTo(path.front().x, path.front().y);
        for (std::size_t i = 1; i < path.size(); ++i)
            writer.LineTo(path[i].x, path[i].y);
        // Finish comes before the comparison so that no run is still outstanding. The position it
        // leaves is in path coordinates, without the offset.
        writer.Finish();
        EXPECT_EQ(writer.CurrentX(), path.back().x);
        EXPECT_EQ(writer.CurrentY(), path.back().y);
    }
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x)
            ASSERT_EQ(written.pixel(x, y), reference.pixel(x, y))
                << "pixel " << x << "," << y << " of a path of " << path.size() << " points";
}

TEST(ColumnSpanWriter, LinesOneColumnAcrossSplitWhereTheNearestPixelRuleDoes) {
    // Every height from level to steep, up and down, either way across: the
    // steep ones change column half way, an odd height's middle pixel staying.
    for (int dx : {1, -1})
        for (int dy = -9; dy <= 9; ++dy) {
            SCOPED_TRACE(::testing::Message() << "dx " << dx << ", dy " << dy);
            ExpectSamePixels({{10, 12}, {10 + dx, 12 + dy}}, 0, 0);
        }
}

// The path needs at least one point, as the comparison reads its front and back. The name becomes
// part of the test's name and must therefore be unique and free of blanks.
struct PathCase {
    const char* name;
    std::vector<Point> path;
    int64_t offsetX;
    int64_t offsetY;
};

class ColumnSpanPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(ColumnSpanPaths, SetThePixelsOfTheLinesDrawnOneByOne) {
    const auto& c = GetParam();
    ExpectSamePixels(c.path, c.offsetX, c.offsetY);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnSpanPaths,
    ::testing::Values(
        PathCase{"UprightBothWays", {{5, 3}, {5, 20}, {5, 8}, {5, 25}}, 0, 0},
        PathCase{"ColumnsOfATrace", {{3, 10}, {4, 11}, {4, 2}, {4, 20}, {5, 14}, {5, 15}}, 0, 0},
        PathCase{"BackOverOneRow", {{6, 10}, {6, 11}, {6, 10}, {7, 10}}, 0, 0},
        PathCase{"WideLinesGoToTheRaster", {{1, 1}, {30, 25}, {30, 5}, {2, 28}}, 0, 0},
        PathCase{"MovedByTheSurfaceOrigin", {{100, 40}, {101, 60}, {101, 45}}, -90, -35},
        PathCase{"CutAtEveryEdge", {{-1, -5}, {0, 40}, {1, -8}, {39, 50}, {40, -3}}, 0, 0},
        PathCase{"WhollyOutside", {{-3, 5}, {-3, 20}, {-2, 9}, {45, 2}, {45, 29}}, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ColumnSpanWriter, AColumnRunJoinsTheRunsOfItsColumn) {
    QImage image = WhiteImage(10, 30);
    ColumnSpanWriter writer(TargetOn(image, 0, 0));
    writer.MoveTo(2, 10);
    writer.LineTo(3, 20);       // rows 10..14 in column 2, 15..19 in column 3
    // The arguments are the first row, the row after the last and the row where the pen is left:
    // 5, 21 and 20 fill rows 5..20 and continue from 20.
    writer.ColumnTo(5, 21, 20); // rows 5..20 of column 3
    EXPECT_EQ(writer.CurrentY(), 20);
    writer.LineTo(4, 20); // the start pixel (3, 20) again
    writer.Finish();
    for (int y = 0; y < 30; ++y) {
        EXPECT_EQ(image.pixel(2, y) == kBlack, y >= 10 && y < 15) << y;
        EXPECT_EQ(image.pixel(3, y) == kBlack, y >= 5 && y <= 20) << y;
        // Column 4 stays white because the last line leaves out its end pixel (4, 20).
        EXPECT_EQ(image.pixel(4, y), kWhite) << y;
    }
}

TEST(ImageSurface, HandsOutItsPixelsOnlyForSolidOnePixelLinesAtPixelScale) {
    CImageDC dc(20, 10);
    PixelTarget target;
    dc.SetWindowOrg(5, 7);
    ASSERT_TRUE(dc.OpenPixels(target));
    EXPECT_EQ(target.width, 20);
    EXPECT_EQ(target.height, 10);
    // The offset is the negated window origin, so logical (5, 7) is image pixel (0, 0).
    EXPECT_EQ(target.offsetX, -5);
    EXPECT_EQ(target.offsetY, -7);
    EXPECT_EQ(target.bits, reinterpret_cast<const uint32_t*>(dc.Image()->constBits()));
    CPen dotted(PS_DOT, 0, Qt::black);
    CPen* previous = dc.SelectObject(&dotted);
    EXPECT_FALSE(dc.OpenPixels(target));
    CPen wide(PS_SOLID, 3, Qt::black);
    dc.SelectObject(&wide);
    EXPECT_FALSE(dc.OpenPixels(target));
    // The original pen goes back first, so that the scaled mapping alone can cause the next
    // refusal.
    dc.SelectObject(previous);
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(6, 6);
    EXPECT_FALSE(dc.OpenPixels(target));
}

TEST(ImageSurface, APictureKeptFromASurfaceStaysAsTheNextSurfaceOfItsSizeDraws) {
    QImage kept;
    {
        CImageDC first(30, 20);
        first.FillSolidRect(CRect{0, 0, 30, 20}, Qt::white);
        // Copying a QImage shares its pixels instead of duplicating them. The kept picture thus
        // still refers to the first surface's memory after that surface is gone, and a second
        // surface reusing that memory would turn the picture black.
        kept = *first.Image();
    }
    CImageDC second(30, 20);
    second.FillSolidRect(CRect{0, 0, 30, 20}, Qt::black);
    second.Flush();
    EXPECT_EQ(kept.pixel(10, 10), kWhite);
    EXPECT_EQ(second.Image()->pixel(10, 10), kBlack);
}

} // namespace
