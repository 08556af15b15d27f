#pragma once
// The pixels of a memory surface opened for drawing straight into them: what a
// drawing of many small lines (a trace) needs to set its pixels itself rather
// than through a call a line.

#include <cstddef>
#include <cstdint>

class QImage;

struct PixelTarget {
    QImage* image = nullptr; // for the lines the direct writer leaves to RasterizeLine
    uint32_t* bits = nullptr;
    std::ptrdiff_t stride = 0; // pixels from one row to the next
    int width = 0;
    int height = 0;
    // Logical point + offset = pixel.
    int64_t offsetX = 0;
    int64_t offsetY = 0;
    uint32_t color = 0; // the pen's, solid
};
