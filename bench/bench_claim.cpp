// How long the window waits when a hardware tool or a source change takes the
// port in the middle of a long sweep: N = 1,000,000 at W = 50 with the
// software trigger, on the simulated converter paced to real time as in the
// program (some 52 s per sweep on a 1 us bus). The time is that of the claim
// alone, from the request to the port being the caller's; the sweep has been
// running for a while when it comes.

#include "acquisition/capture.h"
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "platform/bus_clock.h"
#include "platform/priority.h"
#include "platform/simulated_converter.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// The benchmark measures the claim, not the scheduler: priorities stay as they are.
class UnchangedPriorities final : public platform::PriorityControl {
  public:
    bool SetPriorityClass(uint32_t) override { return true; }
    bool SetThreadPriority(int) override { return true; }
};

void BM_ClaimDuringLongSweep(benchmark::State& state) {
    UnchangedPriorities priorities;
    const platform::ScopedPriorityControl usePriorities(priorities);
    platform::PortBackend* previous = GetPortBackend();
    const std::unique_ptr<platform::SimulatedConverter> converter =
        platform::CreateCalibratedConverter(std::make_shared<platform::RealTimeBusClock>());
    SetPortBackend(converter.get());
    auto doc = std::make_unique<CScopeDoc>();
    doc->m_nTriggerMode = 1;
    doc->m_nSampleCount = 1'000'000;
    g_nWaitCycles = 50;
    StartCaptureThread(*doc);
    for (auto _ : state) {
        platform::SetEvent(doc->m_hStartEvent);
        while (platform::WaitForSingleObject(doc->m_hIdleEvent, 0) == platform::kWaitObject0)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // well into the sweep
        const auto start = std::chrono::steady_clock::now();
        {
            const PortClaim claim = ClaimPortFromCapture(*doc);
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize(claim.Granted());
        }
    }
    StopCaptureThread(*doc);
    SetPortBackend(previous);
}

} // namespace

BENCHMARK(BM_ClaimDuringLongSweep)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
