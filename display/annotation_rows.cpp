/*
 * Lays out one row of annotations as pixel boxes in a single pass. Each span either opens a new
 * box or is folded into the last one, which is why the spans must come in order of their start.
 * Labels are measured through the caller's function, so no font is needed here.
 */
#include "display/annotation_rows.h"

#include <algorithm>
#include <cmath>

namespace {

int XOf(uint64_t sample, float timeBase, int originX) {
    // Multiplied in double, as a float cannot hold every sample number above 2^24.
    return originX + static_cast<int>(std::lround(static_cast<double>(sample) * timeBase));
}

std::string LabelThatFits(const AnnotationSpan& span, int width,
                          const std::function<int(const std::string&)>& textWidth) {
    const int room = width - 2 * kAnnotationLabelPadding;
    if (textWidth(span.text) <= room)
        return span.text;
    if (textWidth(span.shortText) <= room)
        return span.shortText;
    return {};
}

} // namespace

std::vector<AnnotationBox>
LayoutAnnotationRow(const std::vector<AnnotationSpan>& spans, float timeBase, int originX,
                    const std::function<int(const std::string&)>& textWidth) {
    std::vector<AnnotationBox> boxes;
    bool lastNarrow = false;
    for (const AnnotationSpan& span : spans) {
        const int left = XOf(span.startSample, timeBase, originX);
        // A span that ends before it starts becomes a box of no width.
        const int right = std::max(left, XOf(span.endSample, timeBase, originX));
        const bool narrow = right - left < kMinimumAnnotationBoxWidth;
        // A narrow box that touches the one before (or follows a narrow one
        // there) joins it: dense stretches become one box, not a smear.
        if (!boxes.empty() && (narrow || lastNarrow) &&
            left <= boxes.back().right + kMinimumAnnotationBoxWidth) {
            AnnotationBox& merged = boxes.back();
            merged.right = std::max(merged.right, right);
            merged.count += 1;
            merged.label.clear();
            // A merged box counts as narrow however wide it has grown, so a wide span starting
            // within 4 pixels of it joins too.
            lastNarrow = true;
            continue;
        }
        boxes.push_back({left, right, LabelThatFits(span, right - left, textWidth), 1});
        lastNarrow = narrow;
    }
    return boxes;
}
