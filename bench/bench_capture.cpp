// The capture loop against the bare port calls it makes: a free-running sweep
// of 1,000,000 samples at W = 1 through the capture thread's sweep path, and a
// plain loop making the same backend calls, both on a port that costs nothing.
// The sweep should cost at most 1.1 times the bare loop. The same sweep
// through the ppdev backend, over a device whose ioctls cost nothing, shows
// what that backend adds of its own (a real ioctl adds about 1 us).

#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "acquisition/sweep.h"
#include "platform/null_port.h"
#include "platform/ppdev_port.h"
#include "platform/priority.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kSamples = 1'000'000;
constexpr uint16_t kWaitCycles = 1;

// The benchmark measures the loop, not the scheduler: priorities stay as they are.
class UnchangedPriorities final : public platform::PriorityControl {
  public:
    bool SetPriorityClass(uint32_t) override { return true; }
    bool SetThreadPriority(int) override { return true; }
};

class PortScope {
  public:
    PortScope() { SetPortBackend(&m_port); }
    ~PortScope() { SetPortBackend(m_pPrevious); }

  private:
    platform::PortBackend* m_pPrevious = GetPortBackend();
    platform::NullPort m_port; // defined elsewhere: both loops really call it
    UnchangedPriorities m_priorities;
    platform::ScopedPriorityControl m_usePriorities{m_priorities};
};

// A ppdev device whose ioctls do nothing: reads answer a running count.
class FreePpdevIo final : public platform::PpdevIo {
  public:
    int Open(const std::string&) override { return 0; }
    int Ioctl(platform::PpdevRequest request, unsigned& value) override {
        if (request == platform::PpdevRequest::kGetModes)
            value = platform::kPpdevModeTristate;
        else
            value = m_nNext++;
        return 0;
    }
    void Close() override {}

  private:
    unsigned m_nNext = 0;
};

class PpdevScope {
  public:
    PpdevScope()
        : m_port(platform::OpenPpdevPort("/dev/parport0", std::make_unique<FreePpdevIo>()).port) {
        SetPortBackend(m_port.get());
        SetBidirectionalMode();
    }
    ~PpdevScope() { SetPortBackend(m_pPrevious); }

  private:
    platform::PortBackend* m_pPrevious = GetPortBackend();
    std::unique_ptr<platform::PortBackend> m_port;
    UnchangedPriorities m_priorities;
    platform::ScopedPriorityControl m_usePriorities{m_priorities};
};

void ReportPerSample(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSamples);
    state.counters["time_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSamples,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same sweep through whichever backend the scope installs.
template <typename BackendScope> void SweepThrough(benchmark::State& state) {
    BackendScope port;
    auto doc = std::make_unique<CScopeDoc>();
    doc->m_nTriggerMode = 0;
    doc->m_nSampleCount = kSamples;
    g_nWaitCycles = kWaitCycles;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunSweep(*doc));
        benchmark::ClobberMemory();
    }
    ReportPerSample(state);
}

void BM_CaptureSweep(benchmark::State& state) {
    SweepThrough<PortScope>(state);
}

void BM_CaptureSweepPpdevFake(benchmark::State& state) {
    SweepThrough<PpdevScope>(state);
}

void BM_BarePortCalls(benchmark::State& state) {
    PortScope port;
    std::vector<uint8_t> samples(kSamples);
    uint8_t* dest = samples.data();
    // W as the sweep has it: a value read at run time, not a constant to fold.
    uint16_t W = kWaitCycles;
    benchmark::DoNotOptimize(W);
    for (auto _ : state) {
        SettleStrobe(W);
        for (uint32_t i = 0; i < kSamples; ++i)
            dest[i] = ConvertSample(W);
        benchmark::DoNotOptimize(dest);
        benchmark::ClobberMemory();
    }
    ReportPerSample(state);
}

} // namespace

BENCHMARK(BM_CaptureSweep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureSweepPpdevFake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePortCalls)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
