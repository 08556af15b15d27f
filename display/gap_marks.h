#pragma once
// The red ticks that mark where a roll or a recording has gaps (late
// conversions filled with the last good code): at the top of the view, a
// tick at each gap's first sample and a line along the samples it filled,
// so a flat stretch of the trace is never taken for the signal.

#include "acquisition/on_view.h"

#include <vector>

class CDC;

// One gap as drawn: from x (its first sample) to xEnd (its last), in the
// trace's coordinates.
struct GapMark {
    int x = 0;
    int xEnd = 0;
    friend bool operator==(const GapMark&, const GapMark&) = default;
};

// The gaps of what is on view that fall among the drawn samples, where the
// trace draws them (sample i of the buffer at i * timeBase: a roll and a
// recording are drawn from the buffer's start, as no trigger applies).
std::vector<GapMark> GapMarks(const OnView& onView, float timeBase);

// Height of a gap's tick, from the top of the view.
inline constexpr int kGapTickHeight = 12;

// The gaps among count samples from source sample first, drawn zoomed out from
// x = originX at timeBase pixels per sample (the overview of a recording).
std::vector<GapMark> GapMarksAcross(const std::vector<SampleGap>& gaps, uint64_t first,
                                    uint64_t count, float timeBase, int originX);

void DrawGapMarks(CDC& dc, const OnView& onView, float timeBase);
void DrawGapMarks(CDC& dc, const std::vector<GapMark>& marks);
