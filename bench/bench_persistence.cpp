// What persistence adds to a paint. BM_PaintWorstCasePlain: the whole OnDraw
// of a 1,000,000-sample sweep at time base 0.025 in a 1000 x 500 view with
// software trigger, every annotation and a measurement box (as in
// bench_paint's worst case). BM_PaintWorstCasePersistence: the same paint
// with persistence on (1 s fade), a new sweep published before every paint,
// so each paint also adds that sweep to the accumulation and draws the layer
// (goal: at most 1.5 x the plain paint). BM_PaintHeldPersistence: the same
// with the sweep held (only the layer drawn). Run with QT_QPA_PLATFORM=offscreen.

#include "acquisition/scope_doc.h"
#include "bench/calibrator_scene.h"
#include "display/painter_dc.h"
#include "display/persistence_layer.h"
#include "display/scope_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

struct WorstCase {
    WorstCase() {
        // Both halves of the buffer hold the calibrator, so every publish
        // shows the same picture as a new sweep.
        FillCalibrator(doc->m_Samples.CaptureBuffer(), kSamples);
        doc->m_Samples.Publish(kSamples, 1.0f);
        FillCalibrator(doc->m_Samples.CaptureBuffer(), kSamples);
        SetUpWorstCase(*doc, view);
    }
    void Paint() {
        CPainterDC dc(&painter, window.rect(), false);
        view.OnDraw(&dc);
    }

    std::unique_ptr<CScopeDoc> doc = std::make_unique<CScopeDoc>();
    CScopeView view{doc.get()};
    QImage window{1000, 500, QImage::Format_RGB32};
    QPainter painter{&window};
};

void BM_PaintWorstCasePlain(benchmark::State& state) {
    WorstCase w;
    for (auto _ : state) {
        w.doc->m_Samples.Publish(kSamples, 1.0f);
        w.Paint();
    }
    benchmark::DoNotOptimize(w.window.constBits());
}
BENCHMARK(BM_PaintWorstCasePlain)->Unit(benchmark::kMillisecond);

// A steady clock that moves 20 ms per paint, as at 50 sweeps a second.
void BM_PaintWorstCasePersistence(benchmark::State& state) {
    WorstCase w;
    double now = 0.0;
    PersistenceLayer layer(w.view, [&now] { return now; });
    layer.TurnOn(1.0);
    for (auto _ : state) {
        now += 0.02;
        w.doc->m_Samples.Publish(kSamples, 1.0f);
        w.Paint();
    }
    benchmark::DoNotOptimize(w.window.constBits());
}
BENCHMARK(BM_PaintWorstCasePersistence)->Unit(benchmark::kMillisecond);

void BM_PaintHeldPersistence(benchmark::State& state) {
    WorstCase w;
    double now = 0.0;
    PersistenceLayer layer(w.view, [&now] { return now; });
    layer.TurnOn(std::nullopt);
    for (auto _ : state) {
        now += 0.02;
        w.Paint();
    }
    benchmark::DoNotOptimize(w.window.constBits());
}
BENCHMARK(BM_PaintHeldPersistence)->Unit(benchmark::kMillisecond);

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
