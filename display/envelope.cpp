/*
 * Draws each sample's low and high code as one vertical stroke, placed by the same TraceX and
 * TraceY mapping the trace header provides.
 */
#include "display/envelope.h"

#include "display/cdc.h"

#include <algorithm>
#include <cmath>

void DrawEnvelope(CDC& dc, std::span<const float> pairs, uint32_t start, uint32_t end,
                  const TraceGeometry& geometry) {
    // Only whole pairs count: five values hold two samples.
    end = std::min<uint64_t>(end, pairs.size() / 2);
    const CRect clip = dc.GetClipBox();
    const auto codeY = [&](float code) {
        // Converting an out-of-range float to uint8_t is undefined, so 300 is first held to 255.
        const auto c = static_cast<uint8_t>(std::clamp(code, 0.0f, 255.0f));
        return TraceY(c, geometry);
    };
    for (uint32_t i = start; i < end; ++i) {
        const int x = TraceX(i, start, geometry.timeBase);
        if (x < clip.left || x >= clip.right)
            continue;
        const int top = codeY(pairs[2 * i + 1]);
        const int bottom = codeY(pairs[2 * i]);
        dc.MoveTo(x, top);
        dc.LineTo(x, bottom + 1); // the end point is left out: the low code's pixel is drawn
    }
}
