// The spectrum of a sweep as the dock computes it after every sweep: Hann
// window, the plan of the length kept from the call before. The dock redraws
// with every sweep, so 1,000,000 samples should take at most 40 ms and the
// default 6,000 samples at most 0.2 ms.
// The first, unmeasured call of each run makes the plan.
// BM_Spectrum/999983 is a whole sweep of a prime length, FFTW's slowest:
// what the window's thread once waited for after every sweep. The dock now
// hands it to a worker; BM_SpectrumWindowSide is what is left on the
// window's thread for such a sweep (the copy out of the document and the
// hand-over; goal: far below 20 ms).

#include "acquisition/scope_doc.h"
#include "analysis/spectrum.h"
#include "frame/spectrum_worker.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr double kSamplePeriodUs = 3.0;

// A noisy 1 kHz square wave, as the calibrator gives it.
std::vector<uint8_t> CalibratorSweep(std::size_t count) {
    std::vector<uint8_t> codes(count);
    uint32_t noise = 0x2545F491u;
    for (std::size_t i = 0; i < count; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const bool high = static_cast<int>(static_cast<double>(i) * kSamplePeriodUs) % 1000 < 500;
        codes[i] = static_cast<uint8_t>((high ? 204 : 12) + static_cast<int>(noise % 3) - 1);
    }
    return codes;
}

void BM_Spectrum(benchmark::State& state) {
    const std::vector<uint8_t> codes = CalibratorSweep(static_cast<std::size_t>(state.range(0)));
    const analysis::SpectrumInput input{codes, kSamplePeriodUs, 1.0,
                                        analysis::SpectrumWindow::kHann};
    benchmark::DoNotOptimize(analysis::ComputeSpectrum(input)); // plan and window made here
    for (auto _ : state) {
        const analysis::Spectrum s = analysis::ComputeSpectrum(input);
        benchmark::DoNotOptimize(s.rmsVolts.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Spectrum)->Arg(6'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Spectrum)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spectrum)->Arg(999'983)->Unit(benchmark::kMillisecond);

void BM_SpectrumWindowSide(benchmark::State& state) {
    constexpr uint32_t kPrime = 999'983;
    auto doc = std::make_unique<CScopeDoc>();
    const std::vector<uint8_t> codes = CalibratorSweep(kPrime);
    std::copy(codes.begin(), codes.end(), doc->m_Samples.CaptureBuffer());
    doc->m_nSampleCount = kPrime;
    doc->m_fSamplePeriod = static_cast<float>(kSamplePeriodUs);
    doc->m_Samples.Publish(kPrime, static_cast<float>(kSamplePeriodUs));
    // The worker's transform is left out: only the window's side is timed.
    SpectrumWorker worker({}, [](const SpectrumJob& job) {
        DocumentSpectrum nothing;
        nothing.sweepLength = job.codes.size();
        return nothing;
    });
    for (auto _ : state)
        worker.Submit(CopySweepForSpectrum(*doc, analysis::SpectrumWindow::kHann,
                                           analysis::SpectrumLength::kWholeSweep));
}
BENCHMARK(BM_SpectrumWindowSide)->Unit(benchmark::kMillisecond);

// The peak search and the CSV text of the largest spectrum.
void BM_SpectrumPeakAndCsv(benchmark::State& state) {
    const std::vector<uint8_t> codes = CalibratorSweep(1'000'000);
    const analysis::Spectrum s =
        analysis::ComputeSpectrum({codes, kSamplePeriodUs, 1.0, analysis::SpectrumWindow::kHann});
    for (auto _ : state) {
        benchmark::DoNotOptimize(analysis::FindSpectrumPeak(s));
        benchmark::DoNotOptimize(analysis::SpectrumCsv(s));
    }
}
BENCHMARK(BM_SpectrumPeakAndCsv)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
