// What redrawing a long recording whole costs. BM_RedrawWholeRecording: the
// whole OnDraw of a 12,000,000-sample recording (20 minutes at 10,000/s of
// the calibrator) zoomed out to fit a 1514 x 500 view, drawn from its
// summary pyramid (goal: at most 50 ms). BM_BuildOverview: building that
// pyramid once, as the worker does when the recording is opened. Run with
// QT_QPA_PLATFORM=offscreen.

#include "acquisition/on_view.h"
#include "acquisition/scope_doc.h"
#include "display/navigable_source.h"
#include "display/painter_dc.h"
#include "display/scope_view.h"
#include "display/summary_pyramid.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t kSamples = 12'000'000;
constexpr int kWidth = 1514;

std::vector<uint8_t> Calibrator() {
    std::vector<uint8_t> codes(kSamples);
    uint32_t noise = 12345;
    for (uint64_t i = 0; i < kSamples; ++i) {
        noise = noise * 1103515245u + 12345u;
        codes[i] = static_cast<uint8_t>((i % 10 < 5 ? 200 : 40) + int((noise >> 16) % 5) - 2);
    }
    return codes;
}

SummaryPyramid PyramidOf(const std::vector<uint8_t>& codes) {
    SummaryPyramid pyramid;
    pyramid.Append(codes);
    pyramid.Finish();
    return pyramid;
}

// A recording held in memory, as the window's recording serves the view.
class MemoryRecording : public NavigableSource {
  public:
    MemoryRecording(CScopeDoc& doc, const std::vector<uint8_t>& codes)
        : m_doc(doc), m_codes(codes), m_pyramid(PyramidOf(codes)) {}
    uint64_t Length() const override { return m_codes.size(); }
    uint64_t Cover(uint64_t first, uint64_t count) override {
        // As the window's recording does: read again only after a move.
        if (first == m_nFirst && count == m_nCount)
            return first;
        m_nFirst = first;
        m_nCount = count;
        const auto n = static_cast<uint32_t>(
            std::min<uint64_t>({count, SampleBuffer::kCapacity, m_codes.size() - first}));
        auto samples = m_doc.m_Samples.Lock();
        std::copy_n(m_codes.begin() + static_cast<long>(first), n, samples.data());
        OnViewDescription description;
        description.count = n;
        description.drawnLength = n;
        description.samplePeriodUs = 100.0f;
        description.sourceStart = first;
        description.triggerApplies = false;
        m_doc.m_Samples.Relabel(samples, description);
        return first;
    }
    const SummaryPyramid* Overview() const override { return &m_pyramid; }

  private:
    CScopeDoc& m_doc;
    const std::vector<uint8_t>& m_codes;
    SummaryPyramid m_pyramid;
    uint64_t m_nFirst = UINT64_MAX;
    uint64_t m_nCount = 0;
};

void BM_RedrawWholeRecording(benchmark::State& state) {
    static const std::vector<uint8_t> codes = Calibrator();
    auto doc = std::make_unique<CScopeDoc>();
    doc->m_bShowTrace = 1;
    doc->m_nDemoMode = 0;
    doc->m_fTimeBase = static_cast<float>(kWidth) / kSamples;
    MemoryRecording recording(*doc, codes);
    CScopeView view(doc.get());
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(kWidth, 500);
    view.show();
    view.OnInitialUpdate();
    view.SetNavigableSource(&recording);
    if (view.Window().Visible() != kSamples)
        state.SkipWithError("the recording does not fit the view");

    QImage window(kWidth, 500, QImage::Format_RGB32);
    QPainter painter(&window);
    for (auto _ : state) {
        CPainterDC dc(&painter, window.rect(), false);
        view.OnDraw(&dc);
    }
    painter.end();
    benchmark::DoNotOptimize(window.constBits());
}
BENCHMARK(BM_RedrawWholeRecording)->Unit(benchmark::kMillisecond);

void BM_BuildOverview(benchmark::State& state) {
    static const std::vector<uint8_t> codes = Calibrator();
    for (auto _ : state) {
        SummaryPyramid pyramid = PyramidOf(codes);
        benchmark::DoNotOptimize(pyramid.Levels());
    }
}
BENCHMARK(BM_BuildOverview)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
