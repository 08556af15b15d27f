#pragma once
// Decoded annotations laid out under the trace, readable at every time
// base: each annotation a box from its first to its last sample, labelled
// with its full text where that fits, else its shortest alternative, else
// nothing; boxes too narrow to tell apart are merged into one unlabelled box
// that says how many it holds. Plain geometry, tested without a widget.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One annotation of one row, in samples of what is on view.
struct AnnotationSpan {
    uint64_t startSample = 0;
    uint64_t endSample = 0;
    std::string text;
    std::string shortText;
};

struct AnnotationBox {
    int left = 0;
    int right = 0;
    std::string label;
    int count = 1; // annotations merged into the box
    friend bool operator==(const AnnotationBox&, const AnnotationBox&) = default;
};

// A box narrower than this is merged with its neighbours.
inline constexpr int kMinimumAnnotationBoxWidth = 4;
// Room kept either side of a label inside its box.
inline constexpr int kAnnotationLabelPadding = 2;

// spans in order of their start, sample i drawn at originX + i * timeBase;
// textWidth gives a label's width in pixels.
std::vector<AnnotationBox>
LayoutAnnotationRow(const std::vector<AnnotationSpan>& spans, float timeBase, int originX,
                    const std::function<int(const std::string&)>& textWidth);
