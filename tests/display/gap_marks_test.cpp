#include "display/gap_marks.h"

#include "display/recording_dc.h"

#include <gtest/gtest.h>

namespace {

// What is on view: samples 1000 .. 1999 of their source at the buffer's start.
OnView RecordingWindow(std::vector<SampleGap> gaps, std::size_t first = 0) {
    OnView onView;
    onView.first = first;
    onView.count = 1'000;
    onView.sourceStart = 1'000;
    onView.drawnLength = static_cast<uint32_t>(first + 1'000);
    onView.gaps = std::move(gaps);
    return onView;
}

// Each gap where the trace draws its samples: before the window, inside,
// across either edge, after it; at 1 and 2.5 pixels a sample; a roll that
// fills the buffer's right end only.
TEST(GapMarksTest, EachGapIsMarkedWhereTheTraceDrawsItsSamples) {
    struct Case {
        const char* name;
        std::vector<SampleGap> gaps;
        float timeBase;
        std::size_t first;
        std::vector<GapMark> marks;
    };
    const std::vector<Case> cases = {
        {"before and after", {{10, 5}, {2'000, 3}}, 1.0f, 0, {}},
        {"inside", {{1'100, 158}}, 1.0f, 0, {{100, 257}}},
        {"one sample", {{1'500, 1}}, 2.5f, 0, {{1250, 1250}}},
        {"across both edges", {{990, 20}, {1'995, 10}}, 1.0f, 0, {{0, 9}, {995, 999}}},
        {"at the buffer's right end", {{1'000, 2}}, 1.0f, 300, {{300, 301}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GapMarks(RecordingWindow(c.gaps, c.first), c.timeBase), c.marks);
    }
}

// Zoomed out over a whole recording, a gap lands where the overview draws
// its samples: at timeBase pixels a sample from the scrolled origin.
TEST(GapMarksTest, ZoomedOutGapsLandWhereTheOverviewDrawsTheirSamples) {
    const std::vector<SampleGap> gaps = {{500, 10}, {120'000, 158}, {11'999'990, 50}};
    // 12,000,000 samples at 8192 samples a pixel (a scale a float holds exactly).
    EXPECT_EQ(GapMarksAcross(gaps, 0, 12'000'000, 1.0f / 8192, 0),
              (std::vector<GapMark>{{0, 0}, {14, 14}, {1464, 1464}}));
    // Scrolled to sample 100,000 with the picture's origin at x = 40; the
    // gap before it is left out, the last one is past the view.
    EXPECT_EQ(GapMarksAcross(gaps, 100'000, 1'000'000, 1.0f / 1024, 40),
              (std::vector<GapMark>{{59, 59}}));
}

// The marks are red: a tick at the gap's first sample from the top of the
// view, and a line over the samples filled; the pen goes back afterwards.
TEST(GapMarksTest, EachGapGetsARedTickAndALineOverItsSamples) {
    CRecordingDC dc;
    CPen previous(PS_SOLID, 0, Rgb(0, 0, 0));
    dc.SelectObject(&previous);
    DrawGapMarks(dc, RecordingWindow({{1'100, 158}, {1'600, 1}}), 1.0f);
    const std::vector<DCCall> lines = dc.CallsOf(DCCall::Op::LineTo);
    ASSERT_EQ(lines.size(), 4u);
    for (const DCCall& line : lines)
        EXPECT_EQ(line.penColor, Rgb(230, 0, 0));
    EXPECT_EQ(lines[0].x, 100);
    EXPECT_EQ(lines[0].y, kGapTickHeight);
    EXPECT_EQ(lines[1].x, 258); // just past the last sample filled
    EXPECT_EQ(lines[2].x, 600);
    EXPECT_EQ(dc.CurrentPen(), &previous);
    // Nothing drawn where there are no gaps.
    CRecordingDC empty;
    DrawGapMarks(empty, RecordingWindow({}), 1.0f);
    EXPECT_TRUE(empty.Calls().empty());
}

} // namespace
