#include "display/line_raster.h"

#include "display/wide_product.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using Wide = WideProduct;

// Pixel k (0 <= k < steps) of a line along its longer axis: the shorter axis
// moves by round(k * minor / steps), halves rounded away from the start.
struct Walk {
    int64_t steps;
    int64_t minor; // signed
    int64_t MinorAt(int64_t k) const {
        const Wide num = Wide(2) * k * std::llabs(minor) + steps;
        const auto offset = static_cast<int64_t>(num / (Wide(2) * steps));
        return minor < 0 ? -offset : offset;
    }
};

// The range of k in [0, steps) whose major coordinate origin + sign * k lies in [lo, hi).
void ClipMajor(int64_t origin, int sign, int lo, int hi, int64_t steps, int64_t& first,
               int64_t& last) {
    int64_t a;
    int64_t b;
    if (sign > 0) {
        a = int64_t(lo) - origin;
        b = int64_t(hi) - origin;
    } else {
        a = origin - (int64_t(hi) - 1);
        b = origin - (int64_t(lo) - 1);
    }
    first = std::max<int64_t>(0, a);
    last = std::min<int64_t>(steps, b);
}

// The colour of pixel k, k + 1, ... of a line: the pen's colour, or in a
// pattern's gaps the background's; the pattern counted along, not divided
// out for every pixel.
class DashPhase {
  public:
    DashPhase(const LineStyle& style, int64_t first)
        : m_style(style), m_nPhase(style.period > 0 ? first % style.period : 0) {}
    QRgb NextColor() {
        if (m_style.period <= 0)
            return m_style.color;
        const QRgb color = m_nPhase < m_style.on ? m_style.color : m_style.gapColor;
        if (++m_nPhase == m_style.period)
            m_nPhase = 0;
        return color;
    }

  private:
    const LineStyle& m_style;
    int64_t m_nPhase;
};

} // namespace

void RasterizeLine(QImage& image, CPoint from, CPoint to, const LineStyle& style) {
    RasterizeLine(image, int64_t(from.x), int64_t(from.y), int64_t(to.x), int64_t(to.y), style);
}

void RasterizeLine(QImage& image, int64_t fromX, int64_t fromY, int64_t toX, int64_t toY,
                   const LineStyle& style) {
    const int64_t dx = toX - fromX;
    const int64_t dy = toY - fromY;
    if (dx == 0 && dy == 0)
        return;
    const int width = image.width();
    const int height = image.height();
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const Walk walk{xMajor ? std::llabs(dx) : std::llabs(dy), xMajor ? dy : dx};
    const int sign = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const int64_t origin = xMajor ? fromX : fromY;
    const int64_t minorOrigin = xMajor ? fromY : fromX;
    int64_t first = 0;
    int64_t last = 0;
    ClipMajor(origin, sign, 0, xMajor ? width : height, walk.steps, first, last);
    if (first >= last)
        return;
    const auto stride = image.bytesPerLine() / 4;
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    DashPhase dash(style, first);
    if (walk.minor == 0) {
        // Level or upright (most of a trace's lines): the fixed coordinate is
        // checked once, and the run needs neither the walk nor a check a pixel.
        if (minorOrigin < 0 || minorOrigin >= (xMajor ? height : width))
            return;
        const int64_t step = xMajor ? sign : sign * stride;
        QRgb* pixel = xMajor ? bits + minorOrigin * stride + (origin + sign * first)
                             : bits + (origin + sign * first) * stride + minorOrigin;
        for (int64_t k = first; k < last; ++k, pixel += step)
            *pixel = dash.NextColor();
        return;
    }
    // The minor offset of pixel k, round(k * |minor| / steps), carried from one
    // pixel to the next as a quotient and remainder: one division per line.
    const int64_t twiceSteps = 2 * walk.steps;
    const int64_t twiceMinor = 2 * std::llabs(walk.minor);
    const int64_t minorSign = walk.minor < 0 ? -1 : 1;
    int64_t offset = std::llabs(walk.MinorAt(first));
    int64_t remainder =
        static_cast<int64_t>((Wide(twiceMinor) * first + walk.steps) - Wide(twiceSteps) * offset);
    for (int64_t k = first; k < last; ++k) {
        if (k > first) {
            remainder += twiceMinor;
            if (remainder >= twiceSteps) {
                remainder -= twiceSteps;
                ++offset;
            }
        }
        const int64_t major = origin + sign * k;
        const int64_t minor = minorOrigin + minorSign * offset;
        const int64_t px = xMajor ? major : minor;
        const int64_t py = xMajor ? minor : major;
        const QRgb color = dash.NextColor();
        if (px < 0 || py < 0 || px >= width || py >= height)
            continue;
        bits[py * stride + px] = color;
    }
}
