#include "acquisition/sweep.h"
#include "capture_fixture.h"
#include "platform/simulated_converter.h"

#include <vector>

namespace {

constexpr uint8_t kMidCode = 108; // halfway between the calibrator's two levels

std::vector<uint32_t> RisingEdges(const std::vector<uint8_t>& samples) {
    std::vector<uint32_t> edges;
    for (uint32_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < kMidCode && samples[i] >= kMidCode)
            edges.push_back(i);
    return edges;
}

uint32_t FirstFallingEdge(const std::vector<uint8_t>& samples) {
    for (uint32_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] >= kMidCode && samples[i] < kMidCode)
            return i;
    return 0;
}

} // namespace

// Sweeps of the built-in calibrator on the virtual clock: 1 us per access.
class SimulatedSweep : public CaptureTest {
  protected:
    SimulatedSweep() { SetPortBackend(m_pConverter.get()); }

    std::vector<uint8_t> Sweep() {
        RunSweep(m_doc);
        auto samples = m_doc.m_Samples.Lock();
        return {samples.data(), samples.data() + m_doc.m_nSampleCount};
    }
    // Lets the clock run on between sweeps, as the idle time of the program does.
    void Idle(int accesses) {
        for (int i = 0; i < accesses; ++i)
            PortIn(kStatusPort);
    }

    std::unique_ptr<platform::SimulatedConverter> m_pConverter =
        platform::CreateCalibratedConverter(std::make_shared<platform::VirtualBusClock>());
};

TEST_F(SimulatedSweep, CalibratorPeriodIs333SamplesAtW1) {
    FreeRunning(6000, 1); // 3 us a sample: 1 ms is 333 1/3 samples
    const std::vector<uint32_t> edges = RisingEdges(Sweep());
    ASSERT_GE(edges.size(), 17u);
    for (std::size_t i = 1; i < edges.size(); ++i) {
        EXPECT_GE(edges[i] - edges[i - 1], 332u);
        EXPECT_LE(edges[i] - edges[i - 1], 334u);
    }
    EXPECT_EQ(m_pConverter->Clock().Elapsed(),
              6000 * 3 * platform::kBusCycleNs + 1000); // + settling
}

TEST_F(SimulatedSweep, WithoutWaitCyclesEveryCodeIsStale) {
    FreeRunning(400, 1);
    const uint8_t last = Sweep().back();
    FreeRunning(2000, 0); // 4 ms of reads: both levels pass by, no conversion starts
    for (uint8_t code : Sweep())
        ASSERT_EQ(code, last);
}

struct TriggeredCase {
    const char* name;
    int32_t mode;
};

class TriggeredSimulatedSweep : public SimulatedSweep,
                                public testing::WithParamInterface<TriggeredCase> {};

// Triggered sweeps start on the calibrator's rising edge, so one sweep lies
// on the next: the picture stands still whatever the idle time between them.
TEST_P(TriggeredSimulatedSweep, StartsAtTheRisingEdgeEverySweep) {
    FreeRunning(1000, 1);
    m_doc.m_nTriggerMode = GetParam().mode;
    std::vector<uint32_t> fallingEdges;
    for (int idle : {0, 1234, 377, 50'001}) {
        Idle(idle);
        const std::vector<uint8_t> samples = Sweep();
        EXPECT_GE(samples.front(), kMidCode);
        fallingEdges.push_back(FirstFallingEdge(samples));
    }
    for (uint32_t edge : fallingEdges) { // half a period after the start
        EXPECT_GE(edge, 164u);
        EXPECT_LE(edge, 168u);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TriggeredSimulatedSweep,
                         testing::Values(TriggeredCase{"Software", 1},
                                         TriggeredCase{"Hardware", 2}),
                         [](const testing::TestParamInfo<TriggeredCase>& param) {
                             return std::string(param.param.name);
                         });

struct TriggerOutcomeCase {
    const char* name;
    int32_t mode;
    int32_t level; // view pixels above the baseline, one code each here
    SweepTrigger expected;
};

class TriggerOutcomeSweep : public SimulatedSweep,
                            public testing::WithParamInterface<TriggerOutcomeCase> {};

// The sweep carries how it began; no search is left marked as running.
TEST_P(TriggerOutcomeSweep, IsPublishedWithTheSweep) {
    const TriggerOutcomeCase& c = GetParam();
    FreeRunning(1000, 1);
    m_doc.m_nTriggerMode = c.mode;
    m_doc.m_nTriggerLevel = c.level;
    const int64_t clockBefore = m_pConverter->Clock().Elapsed();
    Sweep();
    EXPECT_EQ(m_doc.m_Samples.Lock().trigger(), c.expected);
    EXPECT_FALSE(m_doc.m_Samples.SearchRunningFor());
    if (c.expected == SweepTrigger::kGaveUp) {
        // The whole search ran: 3 N conversions of W + 2 accesses, then the sweep.
        EXPECT_GE(m_pConverter->Clock().Elapsed() - clockBefore,
                  int64_t{(3 * 1000 + 1000) * 3} * platform::kBusCycleNs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TriggerOutcomeSweep,
    testing::Values(TriggerOutcomeCase{"Off", 0, 26, SweepTrigger::kFreeRunning},
                    TriggerOutcomeCase{"SoftwareFires", 1, 108, SweepTrigger::kFired},
                    TriggerOutcomeCase{"LevelAboveTheSignal", 1, 300, SweepTrigger::kGaveUp},
                    TriggerOutcomeCase{"HardwareFires", 2, 26, SweepTrigger::kFired}),
    [](const testing::TestParamInfo<TriggerOutcomeCase>& param) {
        return std::string(param.param.name);
    });

// A sweep that gives up after one that fired reports the new outcome: the
// status follows each sweep, not the first.
TEST_F(SimulatedSweep, TriggerOutcomeFollowsEachSweep) {
    FreeRunning(500, 1);
    m_doc.m_nTriggerMode = 1;
    m_doc.m_nTriggerLevel = 108;
    Sweep();
    EXPECT_EQ(m_doc.m_Samples.Lock().trigger(), SweepTrigger::kFired);
    m_doc.m_nTriggerLevel = 300;
    Sweep();
    EXPECT_EQ(m_doc.m_Samples.Lock().trigger(), SweepTrigger::kGaveUp);
    m_doc.m_nTriggerMode = 0;
    Sweep();
    EXPECT_EQ(m_doc.m_Samples.Lock().trigger(), SweepTrigger::kFreeRunning);
}

// Passes every access on to the converter and notes, at each data read,
// whether the sweep's buffer says a trigger search is under way.
class SearchWatchingPort final : public platform::PortBackend {
  public:
    SearchWatchingPort(platform::PortBackend& inner, const SampleBuffer& buffer)
        : m_inner(inner), m_buffer(buffer) {}
    uint8_t In(uint16_t address) override {
        if (address == kDataPort)
            ++(m_buffer.SearchRunningFor() ? m_nReadsSearching : m_nReadsNotSearching);
        return m_inner.In(address);
    }
    void Out(uint16_t address, uint8_t value) override { m_inner.Out(address, value); }

    int m_nReadsSearching = 0;
    int m_nReadsNotSearching = 0;

  private:
    platform::PortBackend& m_inner;
    const SampleBuffer& m_buffer;
};

// The window's "Waiting" rests on this: the search is marked for exactly its
// own conversions, not for the sweep's.
TEST_F(SimulatedSweep, ASearchIsMarkedRunningWhileItRunsOnly) {
    SearchWatchingPort watching(*m_pConverter, m_doc.m_Samples);
    SetPortBackend(&watching);
    FreeRunning(200, 1);
    m_doc.m_nTriggerMode = 1;
    m_doc.m_nTriggerLevel = 300; // never crossed: all 3 N conversions
    RunSweep(m_doc);
    EXPECT_EQ(watching.m_nReadsSearching, 3 * 200);
    EXPECT_EQ(watching.m_nReadsNotSearching, 200);
    EXPECT_FALSE(m_doc.m_Samples.SearchRunningFor());
    SetPortBackend(m_pConverter.get());
}
