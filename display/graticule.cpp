/*
 * Finds the grid lines that cross the area to repaint and draws them. DrawGrid narrows extent to
 * the clip box, and ComputeGridLines steps through the result. Vertical lines are counted from x =
 * 0 and horizontal ones from zeroY, not from the clip's edge, so a partial repaint meets the lines
 * already there.
 */
#include "display/graticule.h"

#include "display/cdc.h"

#include <algorithm>

namespace {

// The first multiple of the division at or after `from`, counted from origin.
int FirstLineAtOrAfter(int from, int origin) {
    // The remainder keeps the sign of the dividend. If the division were 10, a start 3 before the
    // origin would give -3, raised to 7, and the line falls 3 further on, at the origin.
    int offset = (from - origin) % kGridDivision;
    if (offset < 0)
        offset += kGridDivision;
    return offset == 0 ? from : from + (kGridDivision - offset);
}

} // namespace

GridLines ComputeGridLines(const CRect& clip, int zeroY) {
    GridLines lines;
    for (int x = FirstLineAtOrAfter(clip.left, 0); x < clip.right; x += kGridDivision)
        lines.xs.push_back(x);
    for (int y = FirstLineAtOrAfter(clip.top, zeroY); y < clip.bottom; y += kGridDivision)
        lines.ys.push_back(y);
    return lines;
}

void DrawGrid(CDC& dc, const CRect& extent, int zeroY, CPen& gridPen) {
    const CRect box = dc.GetClipBox();
    const CRect clip{std::max(box.left, extent.left), std::max(box.top, extent.top),
                     std::min(box.right, extent.right), std::min(box.bottom, extent.bottom)};
    if (clip.IsRectEmpty())
        return;
    const GridLines lines = ComputeGridLines(clip, zeroY);
    CPen* previous = dc.SelectObject(&gridPen);
    for (int x : lines.xs) {
        dc.MoveTo(x, clip.top);
        dc.LineTo(x, clip.bottom);
    }
    for (int y : lines.ys) {
        dc.MoveTo(clip.left, y);
        dc.LineTo(clip.right, y);
    }
    dc.SelectObject(previous);
}
