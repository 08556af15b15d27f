#pragma once
// Steep one-pixel lines gathered as vertical runs of pixels and written in
// row order. On a wide surface the pixels of one column lie a whole row's
// bytes apart, so a trace drawn column by column fetches a cache line (and
// a page) for almost every pixel of its steep strokes; written a row at a
// time over a band of columns, neighbouring pixels share their fetches and
// the stores stream. The pixels are exactly those RasterizeLine sets: one
// colour for all, so the order they are written in cannot show.

#include <QImage>
#include <cstdint>
#include <vector>

class RowOrderRaster {
  public:
    // True when the line from (fromX, fromY) to (toX, toY) is one this raster
    // takes: taller than it is wide (its pixels form one run per column).
    static bool Takes(int64_t fromX, int64_t fromY, int64_t toX, int64_t toY);

    // Gathers the pixels of such a line on image (start in, end out, the
    // nearest-pixel rule of RasterizeLine); those outside the image are
    // dropped.
    void AddLine(const QImage& image, int64_t fromX, int64_t fromY, int64_t toX, int64_t toY);

    // Writes every gathered pixel in color and forgets them.
    void Draw(QImage& image, QRgb color);

    bool Empty() const { return m_runs.empty(); }
    std::size_t Runs() const { return m_runs.size(); }

  private:
    struct Run {
        int32_t x;
        int32_t top;    // first row
        int32_t bottom; // one past the last row
    };
    void AddRun(int32_t x, int32_t top, int32_t bottom) { m_runs.push_back({x, top, bottom}); }
    template <class Number>
    void AddSlantedRuns(int width, int64_t fromX, int64_t fromY, int sign, int minorSign,
                        int64_t steps, int64_t minor, int64_t first, int64_t last);
    void DrawBand(QImage& image, QRgb color, int bandLeft, const Run* first, const Run* last);

    std::vector<Run> m_runs;
    // One bit per pixel of a band of columns, a row of words per image row.
    std::vector<uint64_t> m_mask;
};
