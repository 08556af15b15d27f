// Decoded annotations under the trace: labels shortened as room allows,
// boxes merged where too dense.

#include "display/annotation_rows.h"

#include <gtest/gtest.h>

namespace {

// Six pixels a character.
int Width(const std::string& text) {
    return static_cast<int>(text.size()) * 6;
}

TEST(AnnotationRows, LabelsShortenWithTheRoomThereIs) {
    const std::vector<AnnotationSpan> spans = {{0, 100, "Start bit", "S"}};
    struct Case {
        float timeBase;
        const char* label;
    };
    // 9 characters need 54 + 4 pixels, one needs 6 + 4.
    for (const Case& c : {Case{1.0f, "Start bit"}, Case{0.5f, "S"}, Case{0.05f, ""}}) {
        SCOPED_TRACE(c.timeBase);
        const auto boxes = LayoutAnnotationRow(spans, c.timeBase, 10, Width);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].label, c.label);
        EXPECT_EQ(boxes[0].left, 10);
    }
}

TEST(AnnotationRows, DenseBoxesMergeIntoOneThatCountsThem) {
    std::vector<AnnotationSpan> spans;
    for (uint64_t k = 0; k < 100; ++k)
        spans.push_back({k * 10, k * 10 + 9, "0x41", "A"});
    spans.push_back({100'000, 100'200, "0x42", "B"}); // far away: a box of its own
    const auto zoomedOut = LayoutAnnotationRow(spans, 0.01f, 0, Width);
    ASSERT_EQ(zoomedOut.size(), 2u);
    EXPECT_EQ(zoomedOut[0], (AnnotationBox{0, 10, "", 100}));
    EXPECT_EQ(zoomedOut[1].count, 1);
    EXPECT_EQ(zoomedOut[1].left, 1000);

    const auto zoomedIn = LayoutAnnotationRow(spans, 4.0f, 0, Width);
    ASSERT_EQ(zoomedIn.size(), spans.size());
    EXPECT_EQ(zoomedIn[0].label, "0x41");
}

} // namespace
