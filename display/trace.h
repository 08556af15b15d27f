#pragma once
// The sweep as drawn: scroll extent, trigger alignment and the mapping of
// samples to pixels, as plain functions over values.

#include "display/geometry.h"

#include <cstddef>
#include <cstdint>
#include <span>

class CDC;

// Every x coordinate stays within the 16-bit range of the drawing interface.
inline constexpr int kMaxCoordinate = 32767;
// The trace baseline lies this far above the bottom of the client area.
inline constexpr int kBaselineOffset = 10;
// Height of the scrollable drawing area.
inline constexpr int kScrollHeight = 500;

// The heights above the baseline a line (cursor, zero line, trigger level)
// can be dragged to in a view of this client height, over every vertical
// scroll position; a line set beyond them could never be taken again.
struct LineHeightRange {
    int32_t lowest = 0;
    int32_t highest = 0;
};
inline LineHeightRange ReachableLineHeights(int clientHeight) {
    const int scrollHeight = clientHeight > kScrollHeight ? clientHeight : kScrollHeight;
    return {clientHeight - kBaselineOffset - (scrollHeight - 1), clientHeight - kBaselineOffset};
}

// Width of the whole sweep as drawn: ceil(10 * timeBase) * count / 10, capped.
uint32_t ComputeScrollWidth(float timeBase, uint32_t sampleCount);

struct TriggerSettings {
    int32_t mode = 1;   // only 1 (software) aligns the trace
    int32_t slope = 1;  // nonzero rising
    int32_t level = 26; // pixels above the baseline
    float yCorrection = 1.0f;
    // The noise reject in converter codes and the samples kept before the
    // trigger point (acquisition/trigger_robustness.h); both 0: the plain
    // alignment.
    double hysteresis = 0.0;
    uint32_t preTrigger = 0;
};

// How far past a candidate the trigger alignment's confirmation reads.
inline constexpr uint32_t kTriggerLookAhead = 5;

// Index of the sample the trace starts at. buffer is the whole sample buffer:
// the confirmation looks at samples past the sweep's end (older data). With
// hysteresis a candidate counts only once the signal was armed (as the
// capture thread's search has it); with samples before the trigger point the
// crossing is looked for from there on, and the trace starts that many
// samples before it (at 0 at the earliest).
uint32_t FindTriggerStart(std::span<const uint8_t> buffer, uint32_t sampleCount,
                          const TriggerSettings& trigger);

// One past the last sample drawn: the trace is cut where x would pass 32767.
uint32_t TraceEnd(uint32_t start, uint32_t sampleCount, float timeBase);

struct TraceGeometry {
    int clientHeight = 0;
    float timeBase = 1.0f;    // pixels per sample
    float yCorrection = 1.0f; // pixels per converter code
};

// x of sample i of a trace starting at start.
inline int TraceX(uint32_t i, uint32_t start, float timeBase) {
    return static_cast<int>(static_cast<float>(i - start) * timeBase);
}
// y of a sample drawn by LineTo.
inline int TraceY(uint8_t sample, const TraceGeometry& g) {
    return (g.clientHeight - kBaselineOffset) - static_cast<int>(sample * g.yCorrection);
}
// y of the point the trace starts from (MoveTo), truncated as one expression.
inline int TraceStartY(uint8_t sample, const TraceGeometry& g) {
    return static_cast<int>(static_cast<float>(g.clientHeight - kBaselineOffset) -
                            sample * g.yCorrection);
}

enum class TraceBatching {
    PerSample,   // one LineTo per sample, the reference picture
    CollapseRuns // each pixel column drawn from its first, lowest, highest and last code:
                 // the same pixels in at most five segments
};

// Draws samples start .. end - 1 in the current pen, skipping the segments that
// lie wholly left or right of the surface's clip box.
void DrawTrace(CDC& dc, std::span<const uint8_t> samples, uint32_t start, uint32_t end,
               const TraceGeometry& geometry, TraceBatching batching = TraceBatching::CollapseRuns);

class SummaryPyramid;

// Zoomed out past the sweep buffer: samples first .. first + count - 1 of a
// recording drawn as one vertical stroke per pixel column from the lowest to
// the highest code the pyramid has for the samples under that column, the
// column at x = originX being the one that starts at first. Only the columns in
// the clip box are drawn; a column and the next share their boundary
// block, so the strokes join.
void DrawEnvelope(CDC& dc, const SummaryPyramid& pyramid, uint64_t first, uint64_t count,
                  const TraceGeometry& geometry, int originX = 0);
