#include "display/line_raster.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Pixel k (0 <= k < steps) of a line along its longer axis: the shorter axis
// moves by round(k * minor / steps), halves rounded away from the start.
struct Walk {
    int64_t steps;
    int64_t minor; // signed
    int MinorAt(int64_t k) const {
        const int64_t num = 2 * k * std::llabs(minor) + steps;
        const int64_t offset = num / (2 * steps);
        return static_cast<int>(minor < 0 ? -offset : offset);
    }
};

// The range of k in [0, steps) whose major coordinate origin + sign * k lies in [lo, hi).
void ClipMajor(int origin, int sign, int lo, int hi, int64_t steps, int64_t& first, int64_t& last) {
    int64_t a;
    int64_t b;
    if (sign > 0) {
        a = int64_t(lo) - origin;
        b = int64_t(hi) - origin;
    } else {
        a = int64_t(origin) - (hi - 1);
        b = int64_t(origin) - (lo - 1);
    }
    first = std::max<int64_t>(0, a);
    last = std::min<int64_t>(steps, b);
}

} // namespace

void RasterizeLine(QImage& image, CPoint from, CPoint to, const LineStyle& style) {
    const int dx = to.x - from.x;
    const int dy = to.y - from.y;
    if (dx == 0 && dy == 0)
        return;
    const int width = image.width();
    const int height = image.height();
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const Walk walk{xMajor ? std::abs(dx) : std::abs(dy), xMajor ? dy : dx};
    const int sign = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const int origin = xMajor ? from.x : from.y;
    int64_t first = 0;
    int64_t last = 0;
    ClipMajor(origin, sign, 0, xMajor ? width : height, walk.steps, first, last);
    const auto stride = image.bytesPerLine() / 4;
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    for (int64_t k = first; k < last; ++k) {
        const int major = origin + sign * static_cast<int>(k);
        const int minor = (xMajor ? from.y : from.x) + walk.MinorAt(k);
        const int px = xMajor ? major : minor;
        const int py = xMajor ? minor : major;
        if (px < 0 || py < 0 || px >= width || py >= height)
            continue;
        QRgb color = style.color;
        if (style.period > 0 && k % style.period >= style.on)
            color = style.gapColor;
        bits[py * stride + px] = color;
    }
}
