#include "display/painter_dc.h"
#include "display/recording_dc.h"
#include "display/trace.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

struct ScrollWidthCase {
    float timeBase;
    uint32_t count;
    uint32_t width;
};

class ScrollWidth : public ::testing::TestWithParam<ScrollWidthCase> {};

TEST_P(ScrollWidth, IsTheCeiledTenthsTimesCountCapped) {
    const auto& c = GetParam();
    EXPECT_EQ(ComputeScrollWidth(c.timeBase, c.count), c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollWidth,
    ::testing::Values(ScrollWidthCase{1.0f, 6000, 6000},        // the defaults
                      ScrollWidthCase{50.0f / 500, 6000, 1200}, // just above 0.1: N / 5
                      ScrollWidthCase{50.0f / 500, 100000, 20000},
                      ScrollWidthCase{50.0f / 3, 6000, 32767}, // 167 * 6000 / 10 capped
                      ScrollWidthCase{0.025f, 1000000, 32767}, ScrollWidthCase{1.0f, 0, 0}));

TEST(ScrollWidth, SliderPositionFiveHundredIsAboveOneTenth) {
    // The premise of the N / 5 case: single precision 50/500 lies above 0.1.
    EXPECT_GT(static_cast<double>(50.0f / 500), 0.1);
}

// The sample buffer with a sweep in front and older data behind it.
std::vector<uint8_t> Buffer(std::initializer_list<uint8_t> sweep, uint8_t rest = 0) {
    std::vector<uint8_t> buffer(64, rest);
    std::copy(sweep.begin(), sweep.end(), buffer.begin());
    return buffer;
}

struct AlignCase {
    const char* name;
    std::vector<uint8_t> buffer;
    uint32_t count;
    TriggerSettings trigger;
    uint32_t start;
};

class TriggerAlignment : public ::testing::TestWithParam<AlignCase> {};

TEST_P(TriggerAlignment, FindsTheStart) {
    const auto& c = GetParam();
    EXPECT_EQ(FindTriggerStart(c.buffer, c.count, c.trigger), c.start) << c.name;
}

const TriggerSettings kRising{1, 1, 26, 1.0f};
const TriggerSettings kFalling{1, 0, 26, 1.0f};

INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerAlignment,
    ::testing::Values(
        AlignCase{"no crossing starts at 1", Buffer({5, 6, 7, 8, 9, 10}), 6, kRising, 1},
        AlignCase{"tie picks cur", Buffer({20, 24, 28, 30, 31}), 5, kRising, 2},
        AlignCase{"prev nearer picks prev", Buffer({20, 25, 30, 31, 32}), 5, kRising, 1},
        AlignCase{"cur nearer picks cur", Buffer({20, 22, 27, 31, 32}), 5, kRising, 2},
        AlignCase{"rising needs two steps not falling", Buffer({20, 30, 29, 20, 30, 31, 31}), 7,
                  kRising, 4},
        AlignCase{"falling at s[0]", Buffer({26, 25, 25, 24, 23, 22, 21}), 7, kFalling, 0},
        AlignCase{"falling needs five steps not rising",
                  Buffer({40, 20, 19, 18, 17, 18, 40, 20, 19, 18, 17, 16, 15}), 13, kFalling, 7},
        // the confirmation reads the older data behind the sweep
        AlignCase{"confirmation past the end", Buffer({20, 24, 28}, 40), 3, kRising, 2},
        AlignCase{"older data can refuse it", Buffer({20, 24, 28}, 0), 3, kRising, 1},
        AlignCase{"level in codes divides by the Y base", Buffer({20, 24, 28, 30, 31}), 5,
                  TriggerSettings{1, 1, 52, 2.0f}, 2},
        AlignCase{"mode 0 starts at 0", Buffer({20, 24, 28, 30, 31}), 5,
                  TriggerSettings{0, 1, 26, 1.0f}, 0},
        AlignCase{"mode 2 starts at 0", Buffer({20, 24, 28, 30, 31}), 5,
                  TriggerSettings{2, 1, 26, 1.0f}, 0},
        AlignCase{"empty sweep", Buffer({}), 0, kRising, 1}));

TEST(TriggerAlignment, ACountBeyondTheBufferReadsNothingPastIt) {
    std::vector<uint8_t> buffer(16, 0);
    EXPECT_EQ(FindTriggerStart(buffer, 1'000'000, kRising), 1u);
}

struct EndCase {
    float timeBase;
    uint32_t count;
    uint32_t start;
    uint32_t end;
    int lastX;
};

class TraceEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(TraceEnds, CutsWhereXWouldPass32767) {
    const auto& c = GetParam();
    const uint32_t end = TraceEnd(c.start, c.count, c.timeBase);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(TraceX(end - 1, c.start, c.timeBase), c.lastX);
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceEnds,
                         ::testing::Values(EndCase{1.0f, 6000, 0, 6000, 5999},
                                           EndCase{2.0f, 20000, 1000, 17383, 32764},
                                           EndCase{0.5f, 100000, 0, 65534, 32766},
                                           EndCase{0.025f, 1000000, 0, 1000000, 24999}));

TEST(Trace, DrawsOneSegmentPerSampleFromTheStartPoint) {
    std::vector<uint8_t> samples{10, 20, 30, 40};
    CRecordingDC dc;
    const TraceGeometry g{400, 2.0f, 1.5f};
    DrawTrace(dc, samples, 1, 4, g, TraceBatching::PerSample);
    const auto& calls = dc.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, DCCall::Op::MoveTo);
    EXPECT_EQ(calls[0].x, 0);
    EXPECT_EQ(calls[0].y, 360); // trunc(390 - 30.0)
    const int xs[] = {0, 2, 4};
    const int ys[] = {390 - 30, 390 - 45, 390 - 60};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i + 1].op, DCCall::Op::LineTo);
        EXPECT_EQ(calls[i + 1].x, xs[i]);
        EXPECT_EQ(calls[i + 1].y, ys[i]);
    }
}

TEST(Trace, StartPointAndLineToTruncateDifferently) {
    // MoveTo truncates (H - 10) - s * G as one value, LineTo subtracts the
    // truncated height: 390 - 10.5 gives 379, 390 - 10 gives 380.
    std::vector<uint8_t> samples{7};
    CRecordingDC dc;
    DrawTrace(dc, samples, 0, 1, TraceGeometry{400, 1.0f, 1.5f}, TraceBatching::PerSample);
    ASSERT_EQ(dc.Calls().size(), 2u);
    EXPECT_EQ(dc.Calls()[0].y, 379);
    EXPECT_EQ(dc.Calls()[1].y, 380);
}

TEST(Trace, NothingWhenTheStartIsNotBelowTheEnd) {
    std::vector<uint8_t> samples(10, 5);
    CRecordingDC dc;
    DrawTrace(dc, samples, 10, 10, TraceGeometry{400, 1.0f, 1.0f});
    DrawTrace(dc, samples, 0, 0, TraceGeometry{400, 1.0f, 1.0f});
    EXPECT_TRUE(dc.Calls().empty());
}

// Draws a trace on a memory surface whose clip box is clip. rowOrder off:
// every line set as it is drawn (the reference picture).
QImage Render(const std::vector<uint8_t>& samples, uint32_t start, uint32_t end,
              const TraceGeometry& g, TraceBatching batching, QRect clip, bool rowOrder = true) {
    CImageDC dc(clip.width(), clip.height());
    dc.SetRowOrder(rowOrder);
    dc.SetWindowOrg(clip.x(), clip.y());
    dc.FillSolidRect(CRect::FromQRect(clip), Qt::white);
    DrawTrace(dc, samples, start, end, g, batching);
    dc.Flush();
    return *dc.Image();
}

struct EquivalenceCase {
    float timeBase;
    int noise; // random steps up to this size
    QRect clip;
};

class TraceBatchingEquivalence : public ::testing::TestWithParam<EquivalenceCase> {};

TEST_P(TraceBatchingEquivalence, CollapsedPolylineCoversTheSamePixelsAsEverySegment) {
    const auto& c = GetParam();
    std::mt19937 random(1234);
    std::vector<uint8_t> samples(20000);
    int value = 128;
    for (auto& s : samples) {
        value = std::clamp(value + int(random() % (2 * c.noise + 1)) - c.noise, 0, 255);
        s = static_cast<uint8_t>(value);
    }
    const TraceGeometry g{290, c.timeBase, 1.0f};
    const uint32_t end = TraceEnd(3, 20000, c.timeBase);
    // The reference: the whole trace, every sample its own line.
    const QImage reference =
        Render(samples, 3, end, g, TraceBatching::PerSample, c.clip, /*rowOrder=*/false);
    const QImage batched = Render(samples, 3, end, g, TraceBatching::CollapseRuns, c.clip);
    ASSERT_EQ(reference.size(), batched.size());
    int differing = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x)
            differing += reference.pixel(x, y) != batched.pixel(x, y);
    EXPECT_EQ(differing, 0);
    int black = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x)
            black += reference.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_GT(black, reference.width() / 2); // the picture is not empty
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceBatchingEquivalence,
                         ::testing::Values(EquivalenceCase{0.025f, 3, QRect(0, 0, 400, 300)},
                                           EquivalenceCase{0.03f, 40, QRect(0, 0, 500, 300)},
                                           EquivalenceCase{0.1f, 2, QRect(300, 0, 700, 300)},
                                           EquivalenceCase{0.37f, 9, QRect(1000, 0, 800, 300)},
                                           EquivalenceCase{1.0f, 20, QRect(5000, 0, 1000, 300)},
                                           EquivalenceCase{2.5f, 60, QRect(20000, 0, 1500, 300)},
                                           EquivalenceCase{0.5f, 1, QRect(2000, 20, 600, 200)},
                                           // Columns of 16, 17, 32 and 48 codes: the extremes
                                           // read sixteen at a time, the last sixteen overlapping.
                                           EquivalenceCase{1.0f / 16, 30, QRect(0, 0, 1250, 300)},
                                           EquivalenceCase{1.0f / 17, 30, QRect(0, 0, 1170, 300)},
                                           EquivalenceCase{1.0f / 32, 30, QRect(0, 0, 620, 300)},
                                           EquivalenceCase{1.0f / 48, 30, QRect(0, 0, 410, 300)}));

// The picture a scope view shows, at its own scale and scroll position: a
// sweep aligned by the trigger and drawn from its start, both ways.
struct PictureCase {
    int sliderPosition; // the time base is 50 / position
    float yCorrection;
    TriggerSettings trigger;
    int scrollX;
};

class TracePictureIdentity : public ::testing::TestWithParam<PictureCase> {};

// A calibrator square wave with noise, a slow sine and short glitches, so
// columns hold rising, falling and flat runs and single outliers.
std::vector<uint8_t> CalibratorLikeSweep(uint32_t count) {
    std::mt19937 random(99);
    std::vector<uint8_t> buffer(count + 5, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const bool high = (i / 500) % 2 == 0;
        int value = (high ? 190 : 45) + int(random() % 7) - 3;
        value += int(20 * std::sin(i * 0.0007));
        if (random() % 997 == 0)
            value = int(random() % 256);
        buffer[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
    return buffer;
}

TEST_P(TracePictureIdentity, ColumnSummariesDrawThePerSampleRaster) {
    const auto& c = GetParam();
    constexpr uint32_t kCount = 300'000;
    static const std::vector<uint8_t> buffer = CalibratorLikeSweep(kCount);
    const float tb = 50.0f / static_cast<float>(c.sliderPosition);
    const uint32_t start = FindTriggerStart(buffer, kCount, c.trigger);
    const uint32_t end = TraceEnd(start, kCount, tb);
    const TraceGeometry g{510, tb, c.yCorrection};
    // A 1000-pixel view scrolled as asked, or as far as the trace reaches
    // (the scroll extent may be wider than the trace).
    const int traceWidth = TraceX(end - 1, start, tb) + 1;
    const int width = std::min(traceWidth, 1000);
    const QRect view(std::min(c.scrollX, traceWidth - width), 0, width, 500);

    const QImage reference =
        Render(buffer, start, end, g, TraceBatching::PerSample, view, /*rowOrder=*/false);
    const QImage summarised = Render(buffer, start, end, g, TraceBatching::CollapseRuns, view);
    EXPECT_EQ(Render(buffer, start, end, g, TraceBatching::PerSample, view), reference);
    int differing = 0;
    int black = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            differing += reference.pixel(x, y) != summarised.pixel(x, y);
            black += reference.pixel(x, y) == qRgb(0, 0, 0);
        }
    EXPECT_EQ(differing, 0) << "time base " << tb << ", start " << start;
    EXPECT_GT(black, 0);
}

const TriggerSettings kRisingAt120{1, 1, 120, 1.0f};
const TriggerSettings kFallingAt90{1, 0, 90, 1.0f};
const TriggerSettings kTriggerOff{0, 1, 26, 1.0f};

INSTANTIATE_TEST_SUITE_P(
    TimeBasesAndScrolls, TracePictureIdentity,
    ::testing::Values(PictureCase{2000, 1.0f, kRisingAt120, 0},     // 0.025, the smallest
                      PictureCase{2000, 1.0f, kRisingAt120, 6543},  // scrolled
                      PictureCase{1999, 1.0f, kFallingAt90, 3001},  // 0.0250125
                      PictureCase{1667, 0.7f, kRisingAt120, 31767}, // 0.03, scrolled to the far end
                      PictureCase{1500, 1.3f, kTriggerOff, 12345},  // 0.0333...
                      PictureCase{700, 1.0f, kFallingAt90, 20000},  // 0.0714...
                      PictureCase{500, 1.0f, kRisingAt120, 511},    // just above 0.1
                      PictureCase{333, 0.9f, kTriggerOff, 0},       // 0.15015
                      PictureCase{120, 1.0f, kRisingAt120, 30000},  // 0.41666
                      PictureCase{51, 1.0f, kFallingAt90, 9999},    // 0.98, nearly one per column
                      PictureCase{50, 1.0f, kRisingAt120, 4000},    // 1.0
                      PictureCase{37, 0.5f, kTriggerOff, 17},       // 1.35: gaps between samples
                      PictureCase{3, 1.0f, kRisingAt120, 31000}));  // 16.67

TEST(Trace, TheLastColumnLeavesOutItsFinalPointLikeEverySegmentDoes) {
    // Four samples per column; the trace's final column ends on a code beyond
    // all before it (either way), whose pixel no segment draws.
    for (const uint8_t final : {uint8_t{90}, uint8_t{2}}) {
        std::vector<uint8_t> samples{30, 31, 29, 30, 40, 42, 41, 43, 20, 22, 21, final};
        const TraceGeometry g{200, 0.25f, 1.0f};
        const QRect view(0, 0, 10, 200);
        const QImage reference = Render(samples, 0, 12, g, TraceBatching::PerSample, view);
        const QImage summarised = Render(samples, 0, 12, g, TraceBatching::CollapseRuns, view);
        EXPECT_EQ(reference, summarised) << int(final);
        EXPECT_EQ(reference.pixel(2, 190 - final), qRgb(255, 255, 255)) << int(final);
    }
    // The final column's lowest point is reached only by segments of no
    // length (30 -> 30): no segment draws it, so it stays white.
    const std::vector<uint8_t> flatEnd{30, 31, 29, 30, 40, 30, 30, 30};
    const TraceGeometry g{200, 0.25f, 1.0f};
    const QRect view(0, 0, 10, 200);
    const QImage reference = Render(flatEnd, 0, 8, g, TraceBatching::PerSample, view);
    EXPECT_EQ(reference.pixel(1, 160), qRgb(255, 255, 255));
    EXPECT_EQ(Render(flatEnd, 0, 8, g, TraceBatching::CollapseRuns, view), reference);
}

TEST(Trace, SkipsSegmentsOutsideTheClipBox) {
    std::vector<uint8_t> samples(100000, 50);
    CRecordingDC dc(CRect{1000, 0, 1100, 500});
    DrawTrace(dc, samples, 0, 100000, TraceGeometry{500, 1.0f, 1.0f}, TraceBatching::PerSample);
    const auto lines = dc.CallsOf(DCCall::Op::LineTo);
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(lines.size(), 110u);
    EXPECT_LE(dc.Calls().front().x, 1000); // starts left of the box
    EXPECT_GE(lines.back().x, 1100);       // and reaches its right edge
}

} // namespace
