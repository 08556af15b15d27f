// The reference trace under the live one: taken from the sweep on view, it
// covers exactly the pixels the trace covers, at two time bases and after
// the view has moved; it follows the scales of what is on view (another
// sample period or input correction) and stays under the trace.
#include "acquisition/on_view.h"
#include "acquisition/reference_trace.h"
#include "acquisition/scope_doc.h"
#include "display/reference_layer.h"
#include "display/scope_view.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <set>
#include <utility>

namespace {

using Pixels = std::set<std::pair<int, int>>;

class ReferenceLayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A sine with a harmonic, so that neighbouring columns differ.
        {
            auto samples = doc.m_Samples.Lock();
            for (uint32_t i = 0; i < kCount + 16; ++i) {
                const double a = 2.0 * std::numbers::pi * i / 150.0;
                samples[i] = static_cast<uint8_t>(
                    std::lround(120 + 90 * std::sin(a) + 20 * std::sin(5 * a)));
            }
        }
        doc.m_nSampleCount = kCount;
        doc.m_nDemoMode = 0;
        doc.m_nTriggerMode = 0;
        view.resize(1000, 520);
        view.show();
        view.OnInitialUpdate();
    }

    // The sweep as a reference, in volts at the document's scale.
    std::shared_ptr<ReferenceTrace> SweepAsReference() {
        auto reference = std::make_shared<ReferenceTrace>();
        const OnView onView = CurrentOnView(doc);
        reference->samplePeriodUs = onView.samplePeriodUs;
        const double voltsPerCode = VoltsPerCodeForInputCorrection(onView.inputCorrection);
        auto samples = doc.m_Samples.Lock();
        for (uint32_t i = 0; i < kCount; ++i)
            reference->volts.push_back(static_cast<float>(samples[i] * voltsPerCode));
        return reference;
    }

    void SetScales(float timeBase, float yCorrection) {
        doc.m_fTimeBase = timeBase;
        doc.m_fYCorrection = yCorrection;
        doc.m_bScrollSizeDirty = 1;
        doc.UpdateAllViews(nullptr);
    }

    Pixels PixelsOf(QRgb colour) {
        const QImage shot = view.viewport()->grab().toImage();
        Pixels pixels;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) == colour)
                    pixels.insert({x, y});
        return pixels;
    }
    Pixels TracePixels() {
        doc.m_bShowTrace = 1;
        view.SetReferenceTrace(nullptr);
        return PixelsOf(qRgb(0, 0, 0));
    }
    Pixels ReferencePixels(std::shared_ptr<const ReferenceTrace> reference) {
        doc.m_bShowTrace = 0;
        view.SetReferenceTrace(std::move(reference));
        return PixelsOf(ReferenceColour().rgb());
    }

    static constexpr uint32_t kCount = 6000;
    CScopeDoc doc;
    CScopeView view{&doc};
};

struct Scales {
    float timeBase;
    float yCorrection;
};

class ReferenceAtTimeBase : public ReferenceLayerTest,
                            public testing::WithParamInterface<Scales> {};

TEST_P(ReferenceAtTimeBase, CoversThePixelsOfTheTraceItWasTakenFrom) {
    SetScales(GetParam().timeBase, GetParam().yCorrection);
    const auto reference = SweepAsReference();
    const Pixels trace = TracePixels();
    ASSERT_GT(trace.size(), 900u);
    EXPECT_EQ(ReferencePixels(reference), trace);
    // Moved on, both move alike.
    view.OnScreenForward();
    view.OnPageRight();
    const Pixels movedTrace = TracePixels();
    EXPECT_NE(movedTrace, trace);
    EXPECT_EQ(ReferencePixels(reference), movedTrace);
}

INSTANTIATE_TEST_SUITE_P(TwoTimeBases, ReferenceAtTimeBase,
                         testing::Values(Scales{2.0f, 1.0f}, Scales{0.5f, 1.0f}));

TEST_F(ReferenceLayerTest, FollowsTheScaleOfWhatIsOnView) {
    SetScales(1.0f, 1.0f);
    // A reference taken at half the sample period and twice the input
    // correction of the live sweep: every second sample, half the codes.
    auto reference = std::make_shared<ReferenceTrace>();
    reference->samplePeriodUs = 0.5;
    {
        auto samples = doc.m_Samples.Lock();
        for (uint32_t i = 0; i < 2 * kCount; ++i)
            reference->volts.push_back(
                static_cast<float>(samples[i / 2] * VoltsPerCodeForInputCorrection(1.0)));
    }
    const Pixels trace = TracePixels();
    doc.m_fInputCorrection = 1.0f;
    const Pixels same = ReferencePixels(reference);
    // Drawn at 2 samples per pixel, the repeated samples give the trace's columns.
    EXPECT_EQ(same, trace);
}

TEST_F(ReferenceLayerTest, LiesUnderTheTrace) {
    SetScales(1.0f, 1.0f);
    const auto reference = SweepAsReference();
    const Pixels trace = TracePixels();
    doc.m_bShowTrace = 1;
    view.SetReferenceTrace(reference);
    // Where both fall the trace's black wins; nothing of the reference shows.
    EXPECT_EQ(PixelsOf(qRgb(0, 0, 0)), trace);
    EXPECT_TRUE(PixelsOf(ReferenceColour().rgb()).empty());
}

TEST(ReferenceScaleTest, TimesAndVoltsMapToTheViewsPixels) {
    ReferenceTrace reference;
    reference.samplePeriodUs = 4.0;
    const ReferenceScale scale{{510, 0.5f, 2.0f}, 2.0, 5.0 / 256.0};
    EXPECT_DOUBLE_EQ(ReferenceX(10, reference, scale), 10.0);
    EXPECT_EQ(ReferenceY(static_cast<float>(100 * 5.0 / 256.0), scale), 500 - 200);
    EXPECT_EQ(ReferenceY(0.0f, scale), 500);
}

} // namespace
