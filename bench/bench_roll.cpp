// The roll recording to a file, as fast as the virtual clock allows, against
// a bare loop of the same conversions on the same simulated converter.
//
// BM_RollRecording rolls 100,000,000 samples at the converter's fastest rate
// (W = 1: three bus cycles a conversion) into a WAV file and reports the
// process's peak resident size before the roll and after it (the ring and the
// writer's queue are allocated and touched before; the goal is flat within
// 2 MB), and its conversions per second. BM_BareConversions makes the same
// conversions in a plain loop; the goal is roll time per sample <= 1.05 x
// bare time per sample. BM_RollOnly is the roll without a recording: the
// difference to BM_RollRecording is what the recording costs the capture.
// BM_RollOverBare interleaves the two: each repetition times a bare loop and
// a roll of the same length, one after the other, on the thread's CPU clock,
// and reports the median of their ratios (roll_over_bare, goal <= 1.05), so
// a machine busy with other work slows both sides of every pair alike.

#include "acquisition/port.h"
#include "acquisition/roll.h"
#include "platform/simulated_converter.h"
#include "storage/wav_writer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t kRollSamples = 100'000'000;
constexpr uint32_t kFastestRate = 333'333; // 1 / 3 us
constexpr uint16_t kWaitCycles = 1;

double PeakRssMb() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kB on Linux
}

class ConverterScope {
  public:
    ConverterScope() { SetPortBackend(m_pConverter.get()); }
    ~ConverterScope() { SetPortBackend(m_pPrevious); }
    std::shared_ptr<platform::VirtualBusClock> m_pClock =
        std::make_shared<platform::VirtualBusClock>();

  private:
    platform::PortBackend* m_pPrevious = GetPortBackend();
    std::unique_ptr<platform::SimulatedConverter> m_pConverter =
        platform::CreateCalibratedConverter(m_pClock);
};

void BM_BareConversions(benchmark::State& state) {
    ConverterScope scope;
    constexpr uint32_t kChunk = 1'000'000;
    // The roll reads W from its settings at run time: so does this loop, or
    // the compiler would unroll the strobe writes for a constant the roll
    // never sees.
    uint16_t waitCycles = kWaitCycles;
    benchmark::DoNotOptimize(waitCycles);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kChunk; ++i)
            benchmark::DoNotOptimize(ConvertSample(waitCycles));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChunk);
}
BENCHMARK(BM_BareConversions)->Unit(benchmark::kMillisecond);

void BM_RollRecording(benchmark::State& state) {
    ConverterScope scope;
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("zt-bench-roll-" + std::to_string(::getpid()) + ".wav");
    for (auto _ : state) {
        state.PauseTiming();
        storage::WavInfo info;
        info.sampleRate = kFastestRate;
        std::string error;
        auto writer = storage::WavWriter::Start(file, info, {}, &error);
        if (!writer) {
            state.SkipWithError(error.c_str());
            return;
        }
        RollRing ring;
        RollCounters counters;
        platform::VirtualPacer pacer(scope.m_pClock);
        platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
        StopPoll stop(stopEvent);
        const double before = PeakRssMb();
        state.ResumeTiming();

        const RollEnd end = RunRoll(
            {kFastestRate, kWaitCycles, kRollSamples}, pacer, stop, ring,
            [&](std::span<const uint8_t> block) { return writer->Append(block); }, counters, {});
        writer->Finish();

        state.PauseTiming();
        const double after = PeakRssMb();
        if (end != RollEnd::kLimitReached || !writer->Message().empty())
            state.SkipWithError(writer->Message().c_str());
        state.counters["peak_rss_before_MB"] = before;
        state.counters["peak_rss_after_MB"] = after;
        state.counters["missed"] = static_cast<double>(counters.gaps.Missed());
        state.counters["written"] = static_cast<double>(writer->SamplesWritten());
        std::filesystem::remove(file);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRollSamples);
}
BENCHMARK(BM_RollRecording)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr uint64_t kRollOnlySamples = 20'000'000;

void BM_RollOnly(benchmark::State& state) {
    ConverterScope scope;
    for (auto _ : state) {
        RollRing ring;
        RollCounters counters;
        platform::VirtualPacer pacer(scope.m_pClock);
        platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
        StopPoll stop(stopEvent);
        RunRoll({kFastestRate, kWaitCycles, kRollOnlySamples}, pacer, stop, ring, {}, counters, {});
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRollOnlySamples);
}
BENCHMARK(BM_RollOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

double ThreadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr uint32_t kPairSamples = 4'000'000;

void BM_RollOverBare(benchmark::State& state) {
    ConverterScope scope;
    uint16_t waitCycles = kWaitCycles;
    benchmark::DoNotOptimize(waitCycles);
    std::vector<double> ratios;
    for (auto _ : state) {
        const double bareStart = ThreadCpuSeconds();
        for (uint32_t i = 0; i < kPairSamples; ++i)
            benchmark::DoNotOptimize(ConvertSample(waitCycles));
        const double bare = ThreadCpuSeconds() - bareStart;

        state.PauseTiming();
        RollRing ring;
        RollCounters counters;
        platform::VirtualPacer pacer(scope.m_pClock);
        platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
        StopPoll stop(stopEvent);
        state.ResumeTiming();
        const double rollStart = ThreadCpuSeconds();
        RunRoll({kFastestRate, waitCycles, kPairSamples}, pacer, stop, ring, {}, counters, {});
        const double roll = ThreadCpuSeconds() - rollStart;
        ratios.push_back(roll / bare);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
        state.counters["roll_over_bare"] = ratios[ratios.size() / 2];
        state.counters["lowest"] = ratios.front();
        state.counters["highest"] = ratios.back();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2 * kPairSamples);
}
BENCHMARK(BM_RollOverBare)->Unit(benchmark::kMillisecond)->Iterations(21);

} // namespace

BENCHMARK_MAIN();
