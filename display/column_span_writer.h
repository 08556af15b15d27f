#pragma once
// The one-pixel solid lines of a trace written straight into a memory
// surface. A trace drawn a column at a time is made of upright lines and of
// lines one column across; their pixels (start in, end out, the nearest-pixel
// rule of RasterizeLine) are gathered as one run of rows per column and each
// run is stored as a loop down the column, with no call, clip test or
// division per pixel. Any other line goes to RasterizeLine, so the picture is
// the same pixel for pixel as the lines drawn one by one.

#include "display/pixel_target.h"

#include <cstdint>

class ColumnSpanWriter {
  public:
    explicit ColumnSpanWriter(const PixelTarget& target) : m_target(target) {}
    ColumnSpanWriter(const ColumnSpanWriter&) = delete;
    ColumnSpanWriter& operator=(const ColumnSpanWriter&) = delete;
    ~ColumnSpanWriter() { Finish(); }

    void MoveTo(int x, int y) {
        m_x = x;
        m_y = y;
    }
    // A line from the current position to (x, y), end point excluded.
    void LineTo(int x, int y) {
        const int64_t dx = int64_t(x) - m_x;
        const int64_t dy = int64_t(y) - m_y;
        if (dx == 0) {
            if (dy > 0)
                AddRun(m_x, m_y, y);
            else if (dy < 0)
                AddRun(m_x, int64_t(y) + 1, int64_t(m_y) + 1);
        } else if (dx == 1 || dx == -1) {
            AddCrossing(x, dy);
        } else {
            DrawOther(x, y);
        }
        m_x = x;
        m_y = y;
    }
    // The segments within the current column that go through its rows top ..
    // bottom - 1 and end at lastY (the rows they cover, found by the caller).
    void ColumnTo(int64_t top, int64_t bottom, int lastY) {
        if (top < bottom)
            AddRun(m_x, top, bottom);
        m_y = lastY;
    }
    // Writes the run still held; the pixels are all set once this returns.
    void Finish();

    int CurrentX() const { return m_x; }
    int CurrentY() const { return m_y; }

  private:
    // A line one column across from the current position, dy rows down.
    void AddCrossing(int toX, int64_t dy) {
        if (dy >= -1 && dy <= 1) {
            // Wider than tall (one step): the start pixel alone.
            AddRun(m_x, m_y, int64_t(m_y) + 1);
            return;
        }
        // Taller: pixel k (0 <= k < |dy|) moves across once 2k >= |dy|, so
        // the first half (rounded up) stays in the start column.
        const int64_t steps = dy > 0 ? dy : -dy;
        const int64_t half = (steps + 1) / 2;
        if (dy > 0) {
            AddRun(m_x, m_y, int64_t(m_y) + half);
            AddRun(toX, int64_t(m_y) + half, int64_t(m_y) + steps);
        } else {
            AddRun(m_x, int64_t(m_y) - half + 1, int64_t(m_y) + 1);
            AddRun(toX, int64_t(m_y) - steps + 1, int64_t(m_y) - half + 1);
        }
    }
    // Rows top .. bottom - 1 of logical column x; joined to the run held
    // when in its column and touching it.
    void AddRun(int64_t x, int64_t top, int64_t bottom) {
        if (x == m_runX && top <= m_runBottom && bottom >= m_runTop) {
            m_runTop = top < m_runTop ? top : m_runTop;
            m_runBottom = bottom > m_runBottom ? bottom : m_runBottom;
            return;
        }
        WriteRun();
        m_runX = x;
        m_runTop = top;
        m_runBottom = bottom;
    }
    void WriteRun();
    void DrawOther(int x, int y);

    PixelTarget m_target;
    int m_x = 0;
    int m_y = 0;
    // The run held (logical coordinates), empty when top >= bottom.
    int64_t m_runX = 0;
    int64_t m_runTop = 0;
    int64_t m_runBottom = 0;
};
