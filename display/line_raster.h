#pragma once
// One-pixel lines set straight into an image: the start pixel is drawn, the
// end pixel is not, and the pixels between follow the nearest-pixel rule along
// the longer axis. Pixels outside the image are skipped without walking them.

#include "display/geometry.h"

#include <QImage>
#include <cstdint>

struct LineStyle {
    QRgb color = 0xff000000;
    QRgb gapColor = 0xffffffff; // the background colour, for patterned lines
    int on = 0;                 // pattern: 'on' pixels drawn, then gaps up to 'period'
    int period = 0;             // 0: solid
};

// image must be Format_RGB32 or Format_ARGB32(_Premultiplied).
void RasterizeLine(QImage& image, CPoint from, CPoint to, const LineStyle& style);
// The same for points already moved by an offset: any two ints plus any two
// int offsets, with no overflow however far they lie from the image.
void RasterizeLine(QImage& image, int64_t fromX, int64_t fromY, int64_t toX, int64_t toY,
                   const LineStyle& style);
