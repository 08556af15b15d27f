#pragma once
// What decoding puts under the trace: a thin digital row of the thresholded
// logic and one row of annotation boxes per decoder row, aligned with the
// trace's samples. Drawn by the view in the same paint as the trace, so the
// rows appear in Export Picture and on a printed page as well.

#include "display/annotation_rows.h"

#include <cstdint>
#include <string>
#include <vector>

class CDC;

struct DecodeOverlayRow {
    std::string name; // "decoder: row"
    std::vector<AnnotationSpan> spans;
};

struct DecodeOverlay {
    // Buffer index of the decoded samples' first one: sample i of the rows
    // is drawn where the trace draws buffer sample firstSample + i.
    uint64_t firstSample = 0;
    std::vector<uint8_t> logic; // one level per sample, 0 or 1
    std::vector<DecodeOverlayRow> rows;
};

inline constexpr int kDigitalRowHeight = 10;
inline constexpr int kAnnotationRowHeight = 16;

// The band the overlay takes at the bottom of the client area: the digital
// row lowest, the annotation rows above it in the order given.
struct OverlayBand {
    int top = 0;
    int bottom = 0;
};
OverlayBand DigitalRowBand(int clientHeight);
OverlayBand AnnotationRowBand(int clientHeight, std::size_t row);

// Draws the overlay for a trace that begins at buffer sample traceStart (the
// software trigger's alignment) and draws buffer sample traceStart + i at
// x = i * timeBase (logical coordinates); only the columns from left to right
// are drawn.
void DrawDecodeOverlay(CDC& dc, const DecodeOverlay& overlay, uint64_t traceStart, float timeBase,
                       int clientHeight, int left, int right);
