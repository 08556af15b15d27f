// The window of samples on screen: steps, pages and ends counted in samples,
// zoom about the centre within the data, and the roll's right edge.

#include "display/view_window.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

ViewWindow Window(uint64_t total, float timeBase, int width) {
    ViewWindow window;
    window.SetExtent(total);
    window.SetGeometry(timeBase, width);
    return window;
}

struct Walk {
    uint64_t total;
    float timeBase;
    int width;
};

// Page by page from the first sample: every sample is on exactly one screen,
// the last screen ends at the last sample, and Page Down stops there.
TEST(ViewWindow, PagingForwardShowsEverySampleExactlyOnce) {
    const Walk walks[] = {
        {20'000, 1.0f, 1100},      // the length and width a user met
        {20'000, 1.0f, 1000},      // a whole number of screens
        {12'345, 50.0f / 3, 997},  // many pixels per sample
        {1'000'003, 0.025f, 1514}, // many samples per pixel
        {500, 1.0f, 1514},         // all of it on one screen
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.total);
        ViewWindow window = Window(walk.total, walk.timeBase, walk.width);
        std::vector<int> seen(walk.total, 0);
        uint64_t lastFirst = UINT64_MAX;
        while (window.First() != lastFirst) {
            lastFirst = window.First();
            const uint64_t end = std::min(walk.total, window.First() + window.Visible());
            for (uint64_t i = window.First(); i < end; ++i)
                ++seen[i];
            window.PageForward();
        }
        for (uint64_t i = 0; i < walk.total; ++i)
            ASSERT_EQ(seen[i], 1) << "sample " << i;
        // Back to the start, a screen at a time, on the same screens.
        for (int i = 0; i < 100'000 && window.First() > 0; ++i)
            window.PageBack();
        EXPECT_EQ(window.First(), 0u);
    }
}

TEST(ViewWindow, AnArrowStepIsATenthOfTheScreenAndStopsAtTheEnds) {
    ViewWindow window = Window(20'000, 1.0f, 1100);
    EXPECT_EQ(window.Visible(), 1100u);
    window.StepBy(+1);
    EXPECT_EQ(window.First(), 110u);
    window.StepBy(-2);
    EXPECT_EQ(window.First(), 0u);
    for (int i = 0; i < 1000; ++i)
        window.StepBy(+1);
    EXPECT_EQ(window.First(), 20'000u - 1100u);
    // Zoomed in, a step is still a tenth of what is on screen.
    window.SetGeometry(10.0f, 1100);
    window.Home();
    window.StepBy(+1);
    EXPECT_EQ(window.First(), 11u);
}

TEST(ViewWindow, HomeAndEndAreTheFirstAndLastSampleOfTheWhole) {
    ViewWindow window = Window(12'000'000, 1.0f, 1514);
    window.End();
    EXPECT_EQ(window.First() + window.Visible(), 12'000'000u);
    window.Home();
    EXPECT_EQ(window.First(), 0u);
}

// A zoom keeps the sample under the centre where it was, and a zoom out at
// the end never leaves the screen past the data.
TEST(ViewWindow, AZoomKeepsTheCentreSampleAndStaysWithinTheData) {
    ViewWindow window = Window(12'000'000, 1.0f, 1000);
    window.MoveTo(115'000);
    const uint64_t centre = window.First() + 500;
    for (float timeBase : {4.0f, 0.25f, 1.0f / 40, 16.0f}) {
        SCOPED_TRACE(timeBase);
        window.SetGeometry(timeBase, 1000);
        const double underCentre = window.First() + 500.0 / timeBase;
        EXPECT_NEAR(underCentre, static_cast<double>(centre), 1.0);
    }
    // Near the end, zoomed out to the whole: the screen holds all of it.
    window.End();
    window.SetGeometry(1000.0f / 12'000'000, 1000);
    EXPECT_EQ(window.First(), 0u);
    EXPECT_EQ(window.Visible(), 12'000'000u);
    // Scrolled near the end, a zoom out that would pass the end stops there.
    window.SetGeometry(1.0f, 1000);
    window.MoveTo(11'990'000);
    window.SetGeometry(0.025f, 1000);
    EXPECT_EQ(window.Visible(), 40'000u);
    EXPECT_EQ(window.First() + window.Visible(), 12'000'000u);
}

// At the first sample (a sweep's trigger point) a zoom keeps the view there.
TEST(ViewWindow, AZoomAtTheStartStaysAtTheStart) {
    ViewWindow window = Window(20'000, 1.0f, 1000);
    for (float timeBase : {4.0f, 0.25f, 50.0f / 3})
        window.SetGeometry(timeBase, 1000);
    EXPECT_EQ(window.First(), 0u);
    window.MoveTo(5000);
    window.SetGeometry(1.0f, 1000);
    EXPECT_EQ(window.First(), 5000u + 30 - 500); // away from it, about the centre
}

// The roll: the newest sample stays at the right edge as the data grows and
// the time base changes, until the user moves away; End brings it back.
TEST(ViewWindow, FollowingTheEndSurvivesZoomAndGrowthUntilTheUserMovesAway) {
    ViewWindow window = Window(6000, 1.0f, 1514);
    window.FollowEnd();
    EXPECT_EQ(window.First() + window.Visible(), 6000u);
    for (float timeBase : {50.0f / 49, 50.0f / 51, 2.0f, 0.5f, 1.0f}) {
        window.SetGeometry(timeBase, 1514);
        EXPECT_EQ(window.First() + window.Visible(), 6000u) << timeBase;
        EXPECT_TRUE(window.FollowsEnd());
    }
    window.SetExtent(9000);
    EXPECT_EQ(window.First() + window.Visible(), 9000u);
    window.StepBy(-1);
    EXPECT_FALSE(window.FollowsEnd());
    const uint64_t left = window.First();
    window.SetExtent(12'000);
    EXPECT_EQ(window.First(), left);
    window.End();
    EXPECT_TRUE(window.FollowsEnd());
    window.SetExtent(15'000);
    EXPECT_EQ(window.First() + window.Visible(), 15'000u);
}

} // namespace
