#pragma once
// One-pixel lines set straight into an image: the start pixel is drawn, the
// end pixel is not, and the pixels between follow the nearest-pixel rule along
// the longer axis. Pixels outside the image are skipped without walking them.

#include "display/geometry.h"

#include <QImage>

struct LineStyle {
    QRgb color = 0xff000000;
    QRgb gapColor = 0xffffffff; // the background colour, for patterned lines
    int on = 0;                 // pattern: 'on' pixels drawn, then gaps up to 'period'
    int period = 0;             // 0: solid
};

// image must be Format_RGB32 or Format_ARGB32(_Premultiplied).
void RasterizeLine(QImage& image, CPoint from, CPoint to, const LineStyle& style);
