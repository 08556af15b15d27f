#include "display/painter_dc.h"

#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);

// The leftmost column with ink in the rows of rect, or -1.
int FirstInkColumn(const QImage& image, const QRect& rect) {
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (image.pixel(x, y) != kWhite)
                return x;
    return -1;
}

struct TextCase {
    int cellHeight;
    const char* text;
};

class RightAlignedText : public ::testing::TestWithParam<TextCase> {};

// Measured once and then remembered, a text's extent is still that of its
// own font and characters: drawn twice (and after others), it stands where
// its width puts it and reports its font's height.
TEST_P(RightAlignedText, EndsAtTheRightEdgeForItsOwnFontAndText) {
    const auto& c = GetParam();
    CFont font(c.cellHeight, "Arial");
    const QFont qfont = MakeCellHeightFont(font);
    const QFontMetrics metrics(qfont);
    const QString text = QString::fromLatin1(c.text);
    const int width = metrics.horizontalAdvance(text);
    for (int pass = 0; pass < 2; ++pass) {
        CImageDC dc(400, 60);
        dc.FillSolidRect({0, 0, 400, 60}, Qt::white);
        dc.SelectObject(&font);
        dc.SetBkColor(Qt::white);
        const int height = dc.DrawText(text, CRect{0, 0, 300, 50}, DT_SINGLELINE | DT_RIGHT);
        EXPECT_EQ(height, metrics.ascent() + metrics.descent()) << pass;
        const int ink = FirstInkColumn(*dc.Image(), QRect(0, 0, 400, 50));
        ASSERT_GE(ink, 0);
        // The ink begins at or just after the text's left end (a glyph's side
        // bearing), never before it.
        EXPECT_GE(ink, 300 - width) << pass;
        EXPECT_LE(ink, 300 - width + 3) << pass;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RightAlignedText,
                         ::testing::Values(TextCase{13, "1.602 V"}, TextCase{26, "1.602 V"},
                                           TextCase{13, "WWWWWWWW"}, TextCase{13, "i"},
                                           TextCase{26, "WWWWWWWW"}));

} // namespace
