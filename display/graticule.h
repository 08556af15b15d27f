#pragma once
// The graticule the user may turn on: a dotted grid of 50-pixel divisions,
// the vertical lines counted from the sweep's start (x = 0) and the
// horizontal ones from the zero line, drawn behind everything else. Off, the
// picture is exactly what it is without it.

#include "display/geometry.h"

#include <vector>

class CDC;
class CPen;

inline constexpr int kGridDivision = 50;

struct GridLines {
    std::vector<int> xs; // vertical lines, logical x
    std::vector<int> ys; // horizontal lines, logical y
};

// The lines that cross the clip box (logical coordinates); zeroY is the zero
// line's y.
GridLines ComputeGridLines(const CRect& clip, int zeroY);

// Draws them across the part of the clip box within extent (the view's
// logical area) in the given pen; the pen selected before is selected again
// afterwards.
void DrawGrid(CDC& dc, const CRect& extent, int zeroY, CPen& gridPen);
