// Persistence beneath the trace, on a virtual clock: off (the default) the
// picture is the plain one; on, an earlier sweep stays in its fading colour
// exactly where its trace was, at two time bases; it fades out over the
// chosen time (never when infinite), grows darker where sweeps overlap, and
// "Clear" removes it.
#include "acquisition/scope_doc.h"
#include "display/persistence.h"
#include "display/persistence_layer.h"
#include "display/scope_view.h"
#include "display/trace.h"

#include <QCoreApplication>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class PersistenceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        doc.m_nDemoMode = 0;
        doc.m_nTriggerMode = 0;
        doc.m_bShowTrace = 1;
        doc.m_fYCorrection = 1.0f;
        view.resize(1000, 520);
        view.show();
        view.OnInitialUpdate();
    }

    void SetTimeBase(float timeBase) {
        doc.m_fTimeBase = timeBase;
        doc.m_bScrollSizeDirty = 1;
        doc.UpdateAllViews(nullptr);
    }
    // A new sweep, all at one code.
    void PublishFlat(uint8_t code) {
        for (uint32_t i = 0; i < kCount + 16; ++i)
            doc.m_Samples.CaptureBuffer()[i] = code;
        doc.m_nSampleCount = kCount;
        doc.m_Samples.Publish(kCount, 1.0f);
        doc.UpdateAllViews(nullptr);
    }
    QImage Shot() { return view.viewport()->grab().toImage(); }
    int RowOf(uint8_t code) const { return view.viewport()->height() - kBaselineOffset - code; }
    // The columns a flat trace covers at this time base.
    int CoveredColumns(float timeBase) const {
        return std::min(view.viewport()->width(), TraceX(kCount - 1, 0, timeBase) + 1);
    }
    int CountOf(const QImage& shot, QRgb colour) const {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += shot.pixel(x, y) == colour;
        return n;
    }
    int PersistencePixels(const QImage& shot) const {
        int n = 0;
        for (int level = 1; level <= kPersistenceLevels; ++level)
            n += CountOf(shot, PersistenceColour(level).rgb());
        return n;
    }

    static constexpr uint32_t kCount = 6000;
    double now = 100.0;
    CScopeDoc doc;
    CScopeView view{&doc};
    PersistenceLayer layer{view, [this] { return now; }};
};

TEST_F(PersistenceTest, OffByDefaultThePictureIsThePlainOne) {
    PublishFlat(50);
    const QImage before = Shot();
    EXPECT_FALSE(layer.On());
    PublishFlat(150);
    const QImage plain = Shot();
    EXPECT_NE(plain, before);
    EXPECT_EQ(PersistencePixels(plain), 0);
    // On and off again leaves the plain picture too.
    layer.TurnOn(1.0);
    PublishFlat(50);
    Shot();
    PublishFlat(150);
    EXPECT_NE(Shot(), plain);
    layer.TurnOff();
    EXPECT_EQ(Shot(), plain);
}

class PersistenceAtTimeBase : public PersistenceTest, public testing::WithParamInterface<float> {};

// The expected picture: the plain one of the newest sweep, with the earlier
// sweep's row in the colour of one hit decayed for the time since. At both
// time bases (2 pixels per sample, 5 samples per pixel) the traces reach
// past the view's right edge.
TEST_P(PersistenceAtTimeBase, TheEarlierSweepStaysWhereItsTraceWas) {
    const float timeBase = GetParam();
    SetTimeBase(timeBase);
    PublishFlat(150);
    QImage expected = Shot(); // persistence off: the plain picture
    layer.TurnOn(1.0);
    PublishFlat(50);
    Shot();
    now += 0.25;
    PublishFlat(150);
    const QImage shot = Shot();
    const int level = PersistenceLevel(std::pow(0.05, 0.25));
    ASSERT_GT(level, 0);
    for (int x = 0; x < CoveredColumns(timeBase); ++x)
        expected.setPixel(x, RowOf(50), PersistenceColour(level).rgb());
    EXPECT_EQ(shot, expected);
    EXPECT_EQ(PersistencePixels(shot), CoveredColumns(timeBase));
}

INSTANTIATE_TEST_SUITE_P(TwoTimeBases, PersistenceAtTimeBase, testing::Values(2.0f, 0.2f));

TEST_F(PersistenceTest, FadesOutOverTheChosenTimeButNeverWhenInfinite) {
    for (const std::optional<double> fade : {std::optional<double>(0.5), std::optional<double>()}) {
        layer.TurnOn(fade);
        PublishFlat(50);
        Shot();
        PublishFlat(150);
        EXPECT_GT(PersistencePixels(Shot()), 0);
        now += 0.45;
        EXPECT_GT(PersistencePixels(Shot()), 0);
        now += 1000.0;
        EXPECT_EQ(PersistencePixels(Shot()) > 0, !fade.has_value());
    }
}

TEST_F(PersistenceTest, OverlapsGrowDarkerAndClearRemovesAll) {
    layer.TurnOn(std::nullopt);
    PublishFlat(50);
    Shot();
    PublishFlat(150);
    Shot();
    const double once = layer.Store().HitsAt(10, RowOf(50));
    PublishFlat(50);
    Shot();
    PublishFlat(150);
    const QImage twice = Shot();
    EXPECT_DOUBLE_EQ(layer.Store().HitsAt(10, RowOf(50)), 2 * once);
    EXPECT_GT(PersistenceLevel(2 * once), PersistenceLevel(once));
    EXPECT_EQ(twice.pixel(10, RowOf(50)), PersistenceColour(PersistenceLevel(2 * once)).rgb());
    layer.Clear();
    EXPECT_EQ(PersistencePixels(Shot()), 0);
}

TEST(PersistenceLevels, RiseWithTheHitsFromSightToFull) {
    EXPECT_EQ(PersistenceLevel(0.0), 0);
    EXPECT_EQ(PersistenceLevel(0.049), 0);
    EXPECT_EQ(PersistenceLevel(0.05), 1);
    EXPECT_EQ(PersistenceLevel(8.0), kPersistenceLevels);
    EXPECT_EQ(PersistenceLevel(1e9), kPersistenceLevels);
    int previous = 0;
    for (double hits = 0.05; hits < 9.0; hits *= 1.2) {
        EXPECT_GE(PersistenceLevel(hits), previous);
        previous = PersistenceLevel(hits);
    }
}

} // namespace
