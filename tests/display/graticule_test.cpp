// The graticule: its lines from the clip box and the zero line, and the grid
// in the view's picture and in a printed PDF when asked, never otherwise.

#include "acquisition/scope_doc.h"
#include "display/graticule.h"
#include "display/painter_dc.h"
#include "display/scope_view.h"
#include "pdf_pages.h"

#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(Graticule, LinesStartAtTheSweepAndTheZeroLine) {
    struct Case {
        CRect clip;
        int zeroY;
        std::vector<int> xs;
        std::vector<int> ys;
    };
    const Case cases[] = {
        {{0, 0, 160, 120}, 100, {0, 50, 100, 150}, {0, 50, 100}},
        {{30, 10, 130, 200}, 390, {50, 100}, {40, 90, 140, 190}},
        {{-70, -60, 0, 0}, 5, {-50}, {-45}},
        {{100, 100, 100, 100}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        const GridLines lines = ComputeGridLines(c.clip, c.zeroY);
        EXPECT_EQ(lines.xs, c.xs);
        EXPECT_EQ(lines.ys, c.ys);
    }
}

class GridPicture : public ::testing::Test {
  protected:
    GridPicture() {
        doc.m_nDemoMode = 0;
        doc.m_nSampleCount = 2000;
        doc.m_bScrollSizeDirty = 1;
        view.OnInitialUpdate();
        view.resize(600, 300);
    }

    // The client area as a paint of the whole window draws it.
    QImage Render() {
        QImage picture(view.viewport()->size(), QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        CPainterDC dc(&painter, view.viewport()->rect(), false);
        view.OnDraw(&dc);
        dc.Flush();
        return picture;
    }

    static bool IsGridGrey(QRgb c) {
        return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) > 150 && qRed(c) < 230;
    }

    static int GreyInColumn(const QImage& image, int x, int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            count += IsGridGrey(image.pixel(x, y));
        return count;
    }

    CScopeDoc doc;
    CScopeView view{&doc};
};

TEST_F(GridPicture, AppearsOnlyWhenAskedAndLeavesTheRestAsItWas) {
    const QImage plain = Render();
    view.SetShowGrid(true);
    const QImage gridded = Render();
    view.SetShowGrid(false);
    EXPECT_EQ(Render(), plain);

    const int h = view.viewport()->height();
    EXPECT_EQ(GreyInColumn(plain, 150, 0, h), 0);
    EXPECT_GT(GreyInColumn(gridded, 150, 0, h), h / 4);
    EXPECT_LT(GreyInColumn(gridded, 175, 0, h), h / 20); // between the lines
    // Horizontal lines every 50 pixels up from the zero line (height 0).
    const int zeroY = h - 10;
    int onRow = 0;
    for (int x = 0; x < view.viewport()->width(); ++x)
        onRow += IsGridGrey(gridded.pixel(x, zeroY - 100));
    EXPECT_GT(onRow, view.viewport()->width() / 4);
    // Nothing else moved: every pixel that differs is a grid pixel.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) != gridded.pixel(x, y)) {
                ASSERT_TRUE(IsGridGrey(gridded.pixel(x, y))) << x << "," << y;
            }
        }
    }
}

TEST_F(GridPicture, IsPrintedToo) {
    view.SetShowGrid(true);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(view.OnFilePrintDirect(printer));
    const PdfPages rendered = RenderPdfPages(pdf, 100);
    ASSERT_TRUE(rendered.error.isEmpty()) << rendered.error.toStdString();
    ASSERT_EQ(rendered.pages.size(), 1u);
    const QImage& page = rendered.pages.front();
    const QRect printable = printer.pageLayout().paintRectPixels(100);
    // One view pixel is one rendered pixel: the line at x = 150 is there, the
    // column at 175 is clear.
    const auto nonWhite = [&](int x) {
        int count = 0;
        for (int y = printable.top(); y < printable.top() + 280; ++y)
            count += page.pixel(printable.left() + x, y) != qRgb(255, 255, 255);
        return count;
    };
    // (the page's pixel grid may put it one column either side).
    EXPECT_GT(std::max({nonWhite(149), nonWhite(150), nonWhite(151)}), 60);
    EXPECT_LT(nonWhite(175), 20); // only where horizontal lines cross it
}

} // namespace
