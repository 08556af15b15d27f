#include "display/row_order_raster.h"

#include "display/wide_product.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace {

using Wide = WideProduct;

// Columns written together: a band's row is 4 KiB of pixels, one page, which
// the stores fill front to back.
constexpr int kBandWidth = 1024;
constexpr int kWordsPerRow = kBandWidth / 64;

// Below this many steps, 2 * steps * offset fits in 64 bits.
constexpr int64_t kNarrowLimit = int64_t(1) << 30;

} // namespace

bool RowOrderRaster::Takes(int64_t fromX, int64_t fromY, int64_t toX, int64_t toY) {
    return std::llabs(toY - fromY) > std::llabs(toX - fromX);
}

void RowOrderRaster::AddLine(const QImage& image, int64_t fromX, int64_t fromY, int64_t toX,
                             int64_t toY) {
    // Pixel k (0 <= k < steps) lies in row fromY + sign * k and in column
    // fromX + minorSign * round(k * |dx| / steps), halves rounded away from
    // the start (as RasterizeLine's walk has it).
    const int64_t steps = std::llabs(toY - fromY);
    const int64_t minor = std::llabs(toX - fromX);
    const int sign = toY > fromY ? 1 : -1;
    const int minorSign = toX < fromX ? -1 : 1;
    // (Asked once a line: QImage's size getters are calls into the library.)
    const int height = image.height();
    const int width = image.width();
    // The k whose row lies inside the image.
    int64_t first = 0;
    int64_t last = 0;
    if (sign > 0) {
        first = std::max<int64_t>(0, -fromY);
        last = std::min<int64_t>(steps, int64_t(height) - fromY);
    } else {
        first = std::max<int64_t>(0, fromY - (int64_t(height) - 1));
        last = std::min<int64_t>(steps, fromY + 1);
    }
    if (first >= last)
        return;
    if (minor == 0) {
        // Upright (most of a trace's steep lines): one run.
        if (fromX < 0 || fromX >= width)
            return;
        const int64_t a = fromY + sign * first;
        const int64_t b = fromY + sign * (last - 1);
        AddRun(static_cast<int32_t>(fromX), static_cast<int32_t>(std::min(a, b)),
               static_cast<int32_t>(std::max(a, b) + 1));
        return;
    }
    // In 64 bits where the products fit (any line on a surface), wider beyond.
    if (steps < kNarrowLimit)
        AddSlantedRuns<int64_t>(width, fromX, fromY, sign, minorSign, steps, minor, first, last);
    else
        AddSlantedRuns<Wide>(width, fromX, fromY, sign, minorSign, steps, minor, first, last);
}

template <class Number>
void RowOrderRaster::AddSlantedRuns(int width, int64_t fromX, int64_t fromY, int sign,
                                    int minorSign, int64_t steps, int64_t minor, int64_t first,
                                    int64_t last) {
    const auto offsetAt = [&](int64_t k) {
        return static_cast<int64_t>((Number(2) * k * minor + steps) / (Number(2) * steps));
    };
    // The first k whose offset is o: the least k with 2k|dx| + steps >= 2 steps o.
    const auto firstWithOffset = [&](int64_t o) {
        const Number num = Number(2) * steps * o - steps;
        const Number den = Number(2) * minor;
        const auto k = static_cast<int64_t>((num + den - 1) / den);
        return std::clamp<int64_t>(k, first, last);
    };
    int64_t k = first;
    int64_t offset = offsetAt(first);
    while (k < last) {
        const int64_t next = firstWithOffset(offset + 1);
        const int64_t x = fromX + minorSign * offset;
        if (x >= 0 && x < width) {
            const int64_t a = fromY + sign * k;
            const int64_t b = fromY + sign * (next - 1);
            AddRun(static_cast<int32_t>(x), static_cast<int32_t>(std::min(a, b)),
                   static_cast<int32_t>(std::max(a, b) + 1));
        }
        k = next;
        ++offset;
    }
}

void RowOrderRaster::DrawBand(QImage& image, QRgb color, int bandLeft, const Run* first,
                              const Run* last) {
    int top = image.height();
    int bottom = 0;
    for (const Run* run = first; run != last; ++run) {
        const int column = run->x - bandLeft;
        uint64_t* word = &m_mask[std::size_t(run->top) * kWordsPerRow + column / 64];
        const uint64_t bit = uint64_t(1) << (column % 64);
        for (int32_t y = run->top; y < run->bottom; ++y, word += kWordsPerRow)
            *word |= bit;
        top = std::min<int>(top, run->top);
        bottom = std::max<int>(bottom, run->bottom);
    }
    // The runs come sorted by column: only the words between the first's and
    // the last's are looked at (a narrow surface uses few of a band's).
    const int firstWord = (first->x - bandLeft) / 64;
    const int endWord = (last[-1].x - bandLeft) / 64 + 1;
    const auto stride = image.bytesPerLine() / 4;
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    for (int y = top; y < bottom; ++y) {
        uint64_t* words = &m_mask[std::size_t(y) * kWordsPerRow];
        QRgb* row = bits + std::ptrdiff_t(y) * stride + bandLeft;
        for (int w = firstWord; w < endWord; ++w) {
            uint64_t set = words[w];
            words[w] = 0;
            while (set != 0) {
                row[w * 64 + std::countr_zero(set)] = color;
                set &= set - 1;
            }
        }
    }
}

void RowOrderRaster::Draw(QImage& image, QRgb color) {
    if (m_runs.empty())
        return;
    // A trace gathers its runs from left to right already.
    const auto byColumn = [](const Run& a, const Run& b) { return a.x < b.x; };
    if (!std::is_sorted(m_runs.begin(), m_runs.end(), byColumn))
        std::sort(m_runs.begin(), m_runs.end(), byColumn);
    m_mask.resize(std::size_t(image.height()) * kWordsPerRow);
    const Run* run = m_runs.data();
    const Run* const end = run + m_runs.size();
    while (run != end) {
        const int bandLeft = run->x - run->x % kBandWidth;
        const Run* bandEnd = run;
        while (bandEnd != end && bandEnd->x < bandLeft + kBandWidth)
            ++bandEnd;
        DrawBand(image, color, bandLeft, run, bandEnd);
        run = bandEnd;
    }
    m_runs.clear();
}
