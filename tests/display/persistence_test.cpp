// Persistence beneath the trace, on a virtual clock: off (the default) the
// picture is the plain one; on, an earlier sweep stays in its fading colour
// exactly where its trace was, at two time bases; it fades out over the
// chosen time (never when infinite), grows darker where sweeps overlap, and
// "Clear" removes it.
#include "acquisition/scope_doc.h"
#include "display/offscreen_dc.h"
#include "display/painter_dc.h"
#include "display/persistence.h"
#include "display/persistence_layer.h"
#include "display/scope_view.h"
#include "display/trace.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>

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

// The step table against a plain count of the thresholds at or below a
// value, at each threshold and the floats either side of it, and between,
// for the store's scales from freshly rescaled to long faded, and for
// scales so extreme that the thresholds crowd together (searched).
TEST(PersistenceLevelTable, GivesTheStepOfACountOfTheThresholds) {
    for (const double exponent : {0.0, -3.0, -30.0, -60.0, 5.0, 80.0, 95.0, 120.0}) {
        PersistenceThresholdsF thresholds{};
        for (std::size_t l = 0; l < thresholds.size(); ++l)
            thresholds[l] = static_cast<float>(PersistenceThresholds()[l] / std::exp(exponent));
        const PersistenceLevelTable table(thresholds);
        const auto count = [&thresholds](float hits) {
            return static_cast<int>(std::count_if(thresholds.begin(), thresholds.end(),
                                                  [hits](float t) { return t <= hits; }));
        };
        std::vector<float> values{0.0f, std::numeric_limits<float>::denorm_min(),
                                  std::numeric_limits<float>::max()};
        for (const float t : thresholds)
            for (const float v : {t, std::nextafter(t, 0.0f), std::nextafter(t, 1e38f), t * 1.2f})
                values.push_back(v);
        const double lowest = std::max(thresholds.front() / 4.0, 1e-40);
        for (int k = 0; k < 1500; ++k)
            values.push_back(static_cast<float>(lowest * std::pow(1.01, k)));
        for (const float v : values)
            ASSERT_EQ(table.LevelOf(v), count(v)) << "at e^" << exponent << ": " << v;
    }
}

// The store on its own surfaces: the paint's off-screen image, which the
// layer writes itself, and a painter's surface it draws lines on, show the
// same pixels; what was drawn before the layer (a steep line the image
// surface holds back) lies beneath it.
class PersistenceSurfaces : public ::testing::Test {
  protected:
    void SetUp() override {
        for (Persistence& store : stores)
            store.SetFadeSeconds(10.0);
        // Sweeps of several slopes and heights, added at different times so
        // that the layer holds many steps.
        for (int sweep = 0; sweep < 12; ++sweep) {
            std::vector<uint8_t> samples(kCount + 16);
            for (uint32_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<uint8_t>((i * (sweep + 1) + sweep * 37) % 180);
            Add(samples);
            now += 0.3;
        }
        for (int sweep = 0; sweep < 6; ++sweep) {
            Add(std::vector<uint8_t>(kCount + 16, static_cast<uint8_t>(20 * sweep)));
            now += 0.25;
        }
    }
    void Add(const std::vector<uint8_t>& samples) {
        for (PersistenceFrame& frame : frames)
            stores[&frame - frames].AddSweep(samples, 0, kCount, frame);
    }
    // The view's surface on an image, logical x = device x + scroll.
    struct Window {
        explicit Window(const QRect& clip, int scrollX) : dc(&painter, clip, false) {
            image.fill(Qt::white);
            dc.SetWindowOrg(scrollX, 0);
        }
        QImage image{kWidth, kHeight, QImage::Format_RGB32};
        QPainter painter{&image};
        CPainterDC dc;
    };
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 200;
    static constexpr uint32_t kCount = 300;
    double now = 0.0;
    // Scrolled to the left edge, and a little way along.
    PersistenceFrame frames[2] = {{TraceGeometry{kHeight, 0.5f, 1.0f}, kWidth, 0},
                                  {TraceGeometry{kHeight, 0.5f, 1.0f}, kWidth, 25}};
    Persistence stores[2] = {Persistence([this] { return now; }),
                             Persistence([this] { return now; })};
};

TEST_F(PersistenceSurfaces, TheOffscreenImageShowsWhatLinesOnAPainterShow) {
    const QRect clips[] = {QRect(0, 0, kWidth, kHeight), QRect(13, 21, 70, 150),
                           QRect(100, 0, 20, 60)};
    for (int f = 0; f < 2; ++f)
        for (const QRect& clip : clips) {
            Window offscreen(clip, frames[f].scrollX);
            {
                COffscreenDC dc(&offscreen.dc);
                stores[f].Draw(dc, frames[f]);
            }
            Window lines(clip, frames[f].scrollX);
            lines.dc.FillSolidRect(CRect::FromQRect(clip), Qt::white);
            stores[f].Draw(lines.dc, frames[f]);
            lines.dc.Flush();
            const QImage written = offscreen.image.copy(clip);
            EXPECT_EQ(written, lines.image.copy(clip)) << f << " " << clip.x();
            std::set<QRgb> colours;
            for (int y = 0; y < written.height(); ++y)
                for (int x = 0; x < written.width(); ++x)
                    colours.insert(written.pixel(x, y));
            EXPECT_GE(colours.size(), 4u); // white and several steps
        }
}

TEST_F(PersistenceSurfaces, TheLayerLiesOverWhatWasDrawnBefore) {
    CImageDC dc(kWidth, kHeight);
    dc.FillSolidRect({0, 0, kWidth, kHeight}, Qt::white);
    // Upright and solid: a line the image surface holds back.
    CPen red(PS_SOLID, 0, Qt::red);
    CPen* initial = dc.SelectObject(&red);
    for (int x = 0; x < kWidth; ++x) {
        dc.MoveTo(x, 0);
        dc.LineTo(x, kHeight);
    }
    stores[0].Draw(dc, frames[0]);
    dc.SelectObject(initial);
    const QImage shot = *dc.Image();
    Window lines(QRect(0, 0, kWidth, kHeight), 0);
    stores[0].Draw(lines.dc, frames[0]);
    lines.dc.Flush();
    QImage expected = lines.image;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (expected.pixel(x, y) == QColor(Qt::white).rgb())
                expected.setPixel(x, y, QColor(Qt::red).rgb());
    EXPECT_EQ(shot, expected);
}

} // namespace

namespace {

// A sweep covers the same pixels wherever the view is scrolled and wherever
// in the buffer the trace starts: a view scrolled to scrollX shows the
// columns of an unscrolled one that far along, and the trace at start 7 is
// the trace of the samples from the seventh on. At time bases that put many,
// a few, one and less than one sample in a column.
struct CoverageCase {
    float timeBase;
    int scrollX;
};

class PersistenceCoverage : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(PersistenceCoverage, IsTheSameScrolledOrNot) {
    constexpr int kWidth = 160;
    constexpr int kHeight = 300;
    constexpr uint32_t kStart = 7;
    const CoverageCase c = GetParam();
    std::vector<uint8_t> samples(20000 + 16);
    uint32_t noise = 99;
    for (uint32_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        samples[i] = static_cast<uint8_t>((i / 37) % 2 ? 200 + (noise >> 16) % 30 : 40 + i % 25);
    }
    const auto end = static_cast<uint32_t>(samples.size() - 16);
    const TraceGeometry geometry{kHeight, c.timeBase, 1.0f};
    Persistence scrolled([] { return 0.0; });
    scrolled.AddSweep(samples, kStart, end, {geometry, kWidth, c.scrollX});
    const std::vector<uint8_t> fromStart(samples.begin() + kStart, samples.end());
    Persistence whole([] { return 0.0; });
    whole.AddSweep(fromStart, 0, end - kStart, {geometry, c.scrollX + kWidth, 0});
    int covered = 0;
    int differences = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            covered += scrolled.HitsAt(x, y) > 0.0;
            differences += scrolled.HitsAt(x, y) != whole.HitsAt(x + c.scrollX, y);
        }
    EXPECT_GT(covered, kWidth);
    EXPECT_EQ(differences, 0);
}

INSTANTIATE_TEST_SUITE_P(TimeBasesAndScrolls, PersistenceCoverage,
                         testing::Values(CoverageCase{0.025f, 0}, CoverageCase{0.025f, 300},
                                         CoverageCase{0.3f, 0}, CoverageCase{1.0f / 3, 41},
                                         CoverageCase{0.7f, 1000}, CoverageCase{1.0f, 5},
                                         CoverageCase{2.5f, 0}, CoverageCase{7.0f, 333}));

} // namespace
