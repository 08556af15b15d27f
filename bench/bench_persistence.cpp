// What persistence adds to a paint. BM_PaintWorstCasePlain: the whole OnDraw
// of a 1,000,000-sample sweep at time base 0.025 in a 1000 x 500 view with
// software trigger, every annotation and a measurement box (as in
// bench_paint's worst case). BM_PaintWorstCasePersistence: the same paint
// with persistence on (1 s fade), a new sweep published before every paint,
// so each paint also adds that sweep to the accumulation and draws the layer
// (goal: at most 1.5 x the plain paint). BM_PaintHeldPersistence: the same
// with the sweep held (only the layer drawn). BM_PersistenceAddSweep and
// BM_PersistenceDraw: the store alone, adding the calibrator's sweep and
// drawing the layer on a memory surface, to see which half a change moves.
// Run with QT_QPA_PLATFORM=offscreen.

#include "acquisition/scope_doc.h"
#include "bench/calibrator_scene.h"
#include "display/painter_dc.h"
#include "display/persistence.h"
#include "display/persistence_layer.h"
#include "display/scope_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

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

// The store alone on a 1000 x 500 memory surface: adding the calibrator's
// sweep, and drawing the layer it leaves (held, infinite fade).
struct StoreAlone {
    StoreAlone() {
        FillCalibrator(samples.data(), kSamples);
        frame.geometry = TraceGeometry{500, 0.025f, 1.0f};
        frame.clientWidth = 1000;
        frame.scrollX = 0;
    }
    std::vector<uint8_t> samples = std::vector<uint8_t>(kSamples + 16);
    double now = 0.0;
    Persistence store{[this] { return now; }};
    PersistenceFrame frame;
};

void BM_PersistenceAddSweep(benchmark::State& state) {
    StoreAlone s;
    for (auto _ : state) {
        s.now += 0.02;
        s.store.AddSweep(s.samples, 0, kSamples, s.frame);
    }
}
BENCHMARK(BM_PersistenceAddSweep)->Unit(benchmark::kMicrosecond);

void BM_PersistenceDraw(benchmark::State& state) {
    StoreAlone s;
    s.store.SetFadeSeconds(std::nullopt);
    for (int i = 0; i < 50; ++i)
        s.store.AddSweep(s.samples, 0, kSamples, s.frame);
    CImageDC dc(1000, 500);
    for (auto _ : state) {
        s.store.Draw(dc, s.frame);
        dc.Flush();
    }
}
BENCHMARK(BM_PersistenceDraw)->Unit(benchmark::kMicrosecond);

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
