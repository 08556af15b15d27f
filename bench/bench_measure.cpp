// The measurements and the CSV export of the largest sweep, 1,000,000 samples
// of a noisy 1 kHz square wave as the calibrator gives it at 3 µs per sample.
// Goals: the measurements in at most 2 ms (they run on the user-interface
// thread after every sweep), the CSV file in at most 0.5 s; keeping the
// statistics of every measurement adds at most 5 % to the measurements'
// time (compare BM_MeasurementsWithStatistics with BM_Measurements).

#include "analysis/measurement_statistics.h"
#include "analysis/measurements.h"
#include "storage/export_file.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace {

constexpr std::size_t kSamples = 1'000'000;
constexpr double kSamplePeriodUs = 3.0;

std::vector<uint8_t> CalibratorSweep() {
    std::vector<uint8_t> codes(kSamples);
    uint32_t noise = 0x2545F491u;
    for (std::size_t i = 0; i < kSamples; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const bool high = static_cast<int>(i * kSamplePeriodUs) % 1000 < 500;
        codes[i] = static_cast<uint8_t>((high ? 204 : 12) + static_cast<int>(noise % 3) - 1);
    }
    return codes;
}

void BM_Measurements(benchmark::State& state) {
    const std::vector<uint8_t> codes = CalibratorSweep();
    for (auto _ : state) {
        const auto m = analysis::MeasureSweep(codes, kSamplePeriodUs, 1.0);
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}
BENCHMARK(BM_Measurements)->Unit(benchmark::kMillisecond);

// The same, each sweep's values then added to the running statistics as the
// window does after every sweep (the settings compared each time).
void BM_MeasurementsWithStatistics(benchmark::State& state) {
    const std::vector<uint8_t> codes = CalibratorSweep();
    analysis::MeasurementStatistics statistics;
    analysis::StatisticsSettings settings;
    settings.source = "simulated converter";
    for (auto _ : state) {
        const auto m = analysis::MeasureSweep(codes, kSamplePeriodUs, 1.0);
        statistics.Add(m, settings);
        benchmark::DoNotOptimize(statistics);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}
BENCHMARK(BM_MeasurementsWithStatistics)->Unit(benchmark::kMillisecond);

// The statistics' share alone: one sweep's values added (a few hundred
// nanoseconds against the measurements' milliseconds, where the 5 % would
// be tens of microseconds).
void BM_StatisticsAdd(benchmark::State& state) {
    const auto m = analysis::MeasureSweep(CalibratorSweep(), kSamplePeriodUs, 1.0);
    analysis::MeasurementStatistics statistics;
    analysis::StatisticsSettings settings;
    settings.source = "simulated converter";
    for (auto _ : state) {
        statistics.Add(m, settings);
        benchmark::DoNotOptimize(statistics);
    }
}
BENCHMARK(BM_StatisticsAdd)->Unit(benchmark::kNanosecond);

void BM_ExportCsv(benchmark::State& state) {
    const std::vector<uint8_t> codes = CalibratorSweep();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "zt_bench_measure.csv";
    for (auto _ : state) {
        const auto result = storage::ExportSweepCsv(file, {codes, kSamplePeriodUs, 1.0, {}});
        if (!result.ok)
            state.SkipWithError(result.error.c_str());
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
