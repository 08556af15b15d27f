// The acquisition types' costs: averaging a 1,000,000-sample sweep into the
// running average (goal: at most 2 ms), and the high-resolution and
// peak-detect capture loops against a bare loop making the same port calls
// (goal: at most 1.05 times it), on a port that costs nothing.

#include "acquisition/acquire_mode.h"
#include "acquisition/port.h"
#include "platform/event.h"
#include "platform/null_port.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

constexpr uint32_t kSamples = 1'000'000;
constexpr uint16_t kWaitCycles = 1;
constexpr uint32_t kFactor = 16;
constexpr uint32_t kStored = kSamples / kFactor; // conversions as the bare loop's

class PortScope {
  public:
    PortScope() { SetPortBackend(&m_port); }
    ~PortScope() { SetPortBackend(m_pPrevious); }

  private:
    platform::PortBackend* m_pPrevious = GetPortBackend();
    platform::NullPort m_port;
};

void BM_AverageOneMillionSamples(benchmark::State& state) {
    std::vector<uint8_t> sweep(kSamples);
    for (uint32_t i = 0; i < kSamples; ++i)
        sweep[i] = static_cast<uint8_t>(128 + 100 * ((i / 500) % 2 ? 1 : -1) + (i * 7919) % 5);
    SweepAverager averager;
    for (auto _ : state) {
        const auto crossing = FindAlignmentCrossing(sweep, 128.0, true, 2.0);
        averager.Add(sweep, crossing, 64);
        benchmark::DoNotOptimize(averager.Average().data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AverageOneMillionSamples)->Unit(benchmark::kMillisecond);

void BM_BarePortLoop(benchmark::State& state) {
    PortScope port;
    std::vector<uint8_t> dest(kSamples);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kSamples; ++i)
            dest[i] = ConvertSample(kWaitCycles);
        benchmark::DoNotOptimize(dest.data());
    }
}
BENCHMARK(BM_BarePortLoop)->Unit(benchmark::kMillisecond);

void BM_HighResolutionLoop(benchmark::State& state) {
    PortScope port;
    std::vector<uint8_t> dest(kStored);
    std::vector<float> wide(kStored);
    platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
    StopPoll stop(stopEvent);
    for (auto _ : state) {
        ReadHighResolution(dest.data(), wide.data(), kStored, kFactor, kWaitCycles, stop);
        benchmark::DoNotOptimize(wide.data());
    }
}
BENCHMARK(BM_HighResolutionLoop)->Unit(benchmark::kMillisecond);

void BM_PeakDetectLoop(benchmark::State& state) {
    PortScope port;
    std::vector<uint8_t> dest(kStored);
    std::vector<float> pairs(2 * kStored);
    platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
    StopPoll stop(stopEvent);
    for (auto _ : state) {
        ReadPeaks(dest.data(), pairs.data(), kStored, kFactor, kWaitCycles, stop);
        benchmark::DoNotOptimize(pairs.data());
    }
}
BENCHMARK(BM_PeakDetectLoop)->Unit(benchmark::kMillisecond);

// The ratio to read against the 1.05 goal: the bare loop and the processed
// loop take turns within each iteration, so a slower or busier moment of
// the machine weighs on both alike; "ratio" is the processed loop's total
// time over the bare loop's.
template <class Loop> void Interleaved(benchmark::State& state, Loop processed) {
    PortScope port;
    std::vector<uint8_t> dest(kSamples);
    using Clock = std::chrono::steady_clock;
    Clock::duration bare{}, loop{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (uint32_t i = 0; i < kSamples; ++i)
            dest[i] = ConvertSample(kWaitCycles);
        benchmark::DoNotOptimize(dest.data());
        const auto t1 = Clock::now();
        processed();
        const auto t2 = Clock::now();
        bare += t1 - t0;
        loop += t2 - t1;
    }
    state.counters["ratio"] =
        std::chrono::duration<double>(loop).count() / std::chrono::duration<double>(bare).count();
}

void BM_PeakDetectOverBareLoop(benchmark::State& state) {
    std::vector<uint8_t> dest(kStored);
    std::vector<float> pairs(2 * kStored);
    platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
    StopPoll stop(stopEvent);
    Interleaved(state, [&] {
        ReadPeaks(dest.data(), pairs.data(), kStored, kFactor, kWaitCycles, stop);
        benchmark::DoNotOptimize(pairs.data());
    });
}
BENCHMARK(BM_PeakDetectOverBareLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HighResolutionOverBareLoop(benchmark::State& state) {
    std::vector<uint8_t> dest(kStored);
    std::vector<float> wide(kStored);
    platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
    StopPoll stop(stopEvent);
    Interleaved(state, [&] {
        ReadHighResolution(dest.data(), wide.data(), kStored, kFactor, kWaitCycles, stop);
        benchmark::DoNotOptimize(wide.data());
    });
}
BENCHMARK(BM_HighResolutionOverBareLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
