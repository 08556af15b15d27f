// What a paint costs. BM_PaintWorstCase: the whole OnDraw of a 1,000,000-sample
// sweep at time base 0.025 in a 1000 x 500 view, with software trigger, every
// annotation and a measurement box (goal: at most 0.3 ms). BM_TraceFull: the
// trace of 1,000,000 samples at time base 0.03 drawn in full through the
// drawing layer on a 32767 x 500 surface, beside BM_PolylineBaseline, one
// QPainter::drawPolyline of the same points on the same surface (goal: at most
// 0.03 x the baseline's time). Start-up time and memory: startup_rss/. Run with
// QT_QPA_PLATFORM=offscreen.

#include "acquisition/scope_doc.h"
#include "bench/calibrator_scene.h"
#include "display/offscreen_dc.h"
#include "display/painter_dc.h"
#include "display/scope_view.h"
#include "display/trace.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void BM_PaintWorstCase(benchmark::State& state) {
    auto doc = std::make_unique<CScopeDoc>();
    FillCalibrator(doc->m_Samples.Lock().data(), kSamples);
    CScopeView view(doc.get());
    SetUpWorstCase(*doc, view);

    QImage window(1000, 500, QImage::Format_RGB32);
    QPainter painter(&window);
    for (auto _ : state) {
        CPainterDC dc(&painter, window.rect(), false);
        view.OnDraw(&dc);
    }
    painter.end();
    benchmark::DoNotOptimize(window.constBits());
}
BENCHMARK(BM_PaintWorstCase)->Unit(benchmark::kMillisecond);

// The part of every paint that does not depend on what is drawn: the
// off-screen surface of a 1000 x 500 view filled with the background and
// copied to the window once. BM_PaintWorstCase cannot go below it.
void BM_PaintSurfaceFloor(benchmark::State& state) {
    QImage window(1000, 500, QImage::Format_RGB32);
    QPainter painter(&window);
    for (auto _ : state) {
        CPainterDC target(&painter, window.rect(), false);
        COffscreenDC dc(&target);
    }
    painter.end();
    benchmark::DoNotOptimize(window.constBits());
}
BENCHMARK(BM_PaintSurfaceFloor)->Unit(benchmark::kMillisecond);

struct FullTrace {
    static constexpr float kTimeBase = 0.03f;
    FullTrace() : samples(kSamples + 16) {
        FillCalibrator(samples.data(), kSamples);
        geometry = TraceGeometry{510, kTimeBase, 1.0f};
        end = TraceEnd(0, kSamples, kTimeBase);
    }
    std::vector<uint8_t> samples;
    TraceGeometry geometry;
    uint32_t end = 0;
};

void BM_TraceFull(benchmark::State& state) {
    FullTrace trace;
    CImageDC dc(kMaxCoordinate, kScrollHeight);
    // Filled first, as a paint's surface is (and as the baseline's is): the
    // pages of a fresh image are not faulted in inside the timed loop.
    dc.FillSolidRect(CRect{0, 0, kMaxCoordinate, kScrollHeight}, Qt::white);
    for (auto _ : state) {
        DrawTrace(dc, trace.samples, 0, trace.end, trace.geometry);
        dc.Flush();
    }
    benchmark::DoNotOptimize(dc.Image()->constBits());
}
BENCHMARK(BM_TraceFull)->Unit(benchmark::kMillisecond);

void BM_PolylineBaseline(benchmark::State& state) {
    FullTrace trace;
    std::vector<QPoint> points;
    points.reserve(trace.end + 1);
    points.emplace_back(0, TraceStartY(trace.samples[0], trace.geometry));
    for (uint32_t i = 0; i < trace.end; ++i)
        points.emplace_back(TraceX(i, 0, FullTrace::kTimeBase),
                            TraceY(trace.samples[i], trace.geometry));
    QImage surface(kMaxCoordinate, kScrollHeight, QImage::Format_RGB32);
    surface.fill(Qt::white);
    QPainter painter(&surface);
    painter.setPen(QPen(Qt::black, 0));
    for (auto _ : state)
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    painter.end();
    benchmark::DoNotOptimize(surface.constBits());
}
BENCHMARK(BM_PolylineBaseline)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
