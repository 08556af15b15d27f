/*
 * Turns gaps in the sample stream into x positions and draws them in red. GapMarks and
 * GapMarksAcross both cut each gap to the half-open range of samples shown and drop those left
 * empty. The first places samples by their buffer index, the second by their distance from the
 * first sample shown, shifted by originX. The marks of either can go to DrawGapMarks.
 */
#include "display/gap_marks.h"

#include "display/cdc.h"
#include "display/trace.h"

#include <algorithm>

std::vector<GapMark> GapMarks(const OnView& onView, float timeBase) {
    std::vector<GapMark> marks;
    if (onView.count == 0)
        return marks;
    const uint64_t from = onView.sourceStart;
    const uint64_t to = onView.sourceStart + onView.count;
    for (const SampleGap& gap : onView.gaps) {
        // With samples 100 to 149 on view, a gap of 20 from 90 is cut to first = 100 and last =
        // 110.
        const uint64_t first = std::max(gap.first, from);
        const uint64_t last = std::min(gap.first + gap.count, to);
        if (first >= last)
            continue;
        const auto index = [&](uint64_t sample) {
            // Source sample to buffer index: with from = 100 and onView.first = 5, sample 109 lies
            // at 14.
            return static_cast<uint32_t>(onView.first + (sample - from));
        };
        marks.push_back({TraceX(index(first), 0, timeBase), TraceX(index(last - 1), 0, timeBase)});
    }
    return marks;
}

std::vector<GapMark> GapMarksAcross(const std::vector<SampleGap>& gaps, uint64_t first,
                                    uint64_t count, float timeBase, int originX) {
    std::vector<GapMark> marks;
    const auto x = [&](uint64_t sample) {
        return originX + static_cast<int>(static_cast<double>(sample - first) * timeBase);
    };
    for (const SampleGap& gap : gaps) {
        const uint64_t from = std::max(gap.first, first);
        const uint64_t to = std::min(gap.first + gap.count, first + count);
        // This test also keeps x() in range: both samples passed are then at or after first, so
        // its unsigned subtraction cannot wrap.
        if (from < to)
            marks.push_back({x(from), x(to - 1)});
    }
    return marks;
}

void DrawGapMarks(CDC& dc, const OnView& onView, float timeBase) {
    DrawGapMarks(dc, GapMarks(onView, timeBase));
}

void DrawGapMarks(CDC& dc, const std::vector<GapMark>& marks) {
    if (marks.empty())
        return;
    CPen gapPen(PS_SOLID, 0, Rgb(230, 0, 0));
    CPen* previous = dc.SelectObject(&gapPen);
    for (const GapMark& mark : marks) {
        // LineTo leaves out its end point: one more pixel reaches it.
        dc.MoveTo(mark.x, 0);
        dc.LineTo(mark.x, kGapTickHeight);
        dc.MoveTo(mark.x, 1);
        dc.LineTo(mark.xEnd + 1, 1);
    }
    dc.SelectObject(previous);
}
