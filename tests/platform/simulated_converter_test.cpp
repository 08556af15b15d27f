#include "platform/simulated_converter.h"

#include "platform/lpt1_registers.h"

#include <gtest/gtest.h>
#include <vector>

using namespace platform;

namespace {

// An input whose voltage is a step: low before stepNs, high from it on.
class StepInput final : public AnalogInput {
  public:
    explicit StepInput(int64_t stepNs) : m_nStepNs(stepNs) {}
    double VoltsAt(int64_t ns) override { return ns < m_nStepNs ? 1.0 : 3.0; }
    bool AckAt(int64_t ns) const override { return ns >= m_nStepNs; }

  private:
    int64_t m_nStepNs;
};

constexpr uint8_t kLowCode = 51;   // 1.0 V
constexpr uint8_t kHighCode = 153; // 3.0 V

struct Model {
    explicit Model(int64_t stepNs, int64_t conversionNs = SimulatedConverter::kDefaultConversionNs)
        : clock(std::make_shared<VirtualBusClock>()),
          port(clock, std::make_unique<StepInput>(stepNs), conversionNs) {}
    // One conversion as the program makes it.
    uint8_t Convert(int W) {
        for (int i = 0; i < W; ++i)
            port.Out(kLpt1Control, 0xFE);
        const uint8_t code = port.In(kLpt1Data);
        port.Out(kLpt1Control, 0xFF);
        return code;
    }
    std::shared_ptr<VirtualBusClock> clock;
    SimulatedConverter port;
};

} // namespace

TEST(SimulatedConverter, EveryAccessTakesOneBusCycle) {
    Model model(0);
    model.port.In(kLpt1Status);
    model.port.Out(kLpt1Control, 0xFF);
    model.port.In(0x2F8); // not a register of ours: still a bus cycle
    EXPECT_EQ(model.clock->Elapsed(), 3 * kBusCycleNs);
}

TEST(SimulatedConverter, RegistersKeepWhatIsWritten) {
    Model model(0);
    model.port.Out(kLpt1Control, 0xFF);
    EXPECT_EQ(model.port.In(kLpt1Control), 0xFF); // bit 5 reads back: bidirectional
    model.port.Out(kLpt1Ecr, 0x35);
    EXPECT_EQ(model.port.In(kLpt1Ecr), 0x35);
    model.port.Out(kLpt1Control, 0x00); // output mode: the data register is the port's latch
    model.port.Out(kLpt1Data, 0xA5);
    EXPECT_EQ(model.port.In(kLpt1Data), 0xA5);
    EXPECT_EQ(model.port.In(0x2F8), 0xFF);
}

TEST(SimulatedConverter, StatusBit6FollowsTheAckLine) {
    Model model(5 * kBusCycleNs);
    EXPECT_EQ(model.port.In(kLpt1Status) & kStatusAckBit, 0);
    while (model.clock->Elapsed() < 5 * kBusCycleNs)
        model.port.In(kLpt1Status);
    EXPECT_EQ(model.port.In(kLpt1Status) & kStatusAckBit, kStatusAckBit);
}

TEST(SimulatedConverter, ConversionSamplesTheInputAtTheRisingStrobe) {
    // The step comes between the strobe (t = 1 us) and the read (t = 2 us).
    Model model(1500);
    model.port.Out(kLpt1Control, 0xFF);
    EXPECT_EQ(model.Convert(1), kLowCode);
    EXPECT_EQ(model.Convert(1), kHighCode);
}

TEST(SimulatedConverter, WithoutStrobeTheDataLinesKeepTheLastCode) {
    Model model(10 * kBusCycleNs);
    model.port.Out(kLpt1Control, 0xFF);
    EXPECT_EQ(model.Convert(1), kLowCode);
    for (int i = 0; i < 20; ++i) // well past the step, but W = 0 starts no conversion
        EXPECT_EQ(model.Convert(0), kLowCode);
    EXPECT_EQ(model.Convert(1), kHighCode);
}

TEST(SimulatedConverter, TooFewWaitCyclesReadThePreviousCode) {
    // A slow converter (1.5 us): one strobe write is not enough, two are.
    Model model(4 * kBusCycleNs, 1500);
    model.port.Out(kLpt1Control, 0xFF);
    EXPECT_EQ(model.Convert(2), kLowCode);
    while (model.clock->Elapsed() < 4 * kBusCycleNs)
        model.port.In(kLpt1Status);
    EXPECT_EQ(model.Convert(1), kLowCode);  // previous code
    EXPECT_EQ(model.Convert(1), kHighCode); // the last conversion, finished meanwhile
    EXPECT_EQ(model.Convert(2), kHighCode);
}

TEST(SimulatedConverter, CodeIsVoltsTimes256Over5ClippedToAByte) {
    EXPECT_EQ(SimulatedConverter::CodeFor(-0.3), 0);
    EXPECT_EQ(SimulatedConverter::CodeFor(0.0), 0);
    EXPECT_EQ(SimulatedConverter::CodeFor(0.5), 25);
    EXPECT_EQ(SimulatedConverter::CodeFor(2.5), 128);
    EXPECT_EQ(SimulatedConverter::CodeFor(4.99), 255);
    EXPECT_EQ(SimulatedConverter::CodeFor(7.0), 255);
}

TEST(Calibrator, SquareWaveWithinRangeAndAckHighInTheFirstHalf) {
    Calibrator calibrator;
    for (int64_t ns = 0; ns < 3 * Calibrator::kPeriodNs; ns += 7'919) {
        const bool firstHalf = ns % Calibrator::kPeriodNs < Calibrator::kPeriodNs / 2;
        const double volts = calibrator.VoltsAt(ns);
        const double level = firstHalf ? Calibrator::kHighVolts : Calibrator::kLowVolts;
        EXPECT_NEAR(volts, level, Calibrator::kNoiseVolts);
        EXPECT_EQ(calibrator.AckAt(ns), firstHalf);
    }
}

// A fake real time: each reading moves it on by `stepNs`; sleeps are recorded
// and overshoot by `oversleepNs`, as a busy machine's do.
struct FakeRealTime {
    int64_t nowNs = 0;
    int64_t stepNs = 0;
    int64_t oversleepNs = 0;
    std::vector<int64_t> sleeps;

    RealTimeBusClock::TimeSource Source() {
        return {[this] { return nowNs += stepNs; },
                [this](int64_t ns) {
                    sleeps.push_back(ns);
                    nowNs += ns + oversleepNs;
                }};
    }
};

TEST(RealTimeBusClock, LateWakeUpsAreCaughtUpSoLongRunsKeepOneCyclePerAccess) {
    FakeRealTime time;
    time.stepNs = 100;
    time.oversleepNs = 300'000;
    RealTimeBusClock clock(time.Source());
    constexpr int kAccesses = 100'000;
    for (int i = 0; i < kAccesses; ++i)
        clock.Access();
    EXPECT_FALSE(time.sleeps.empty());
    // The signal's time advances exactly one cycle per access...
    EXPECT_EQ(clock.Elapsed(), kAccesses * kBusCycleNs);
    // ...and real time agrees with it to within one sleep's overshoot and lead.
    EXPECT_NEAR(static_cast<double>(time.nowNs), static_cast<double>(clock.Elapsed()),
                time.oversleepNs + RealTimeBusClock::kMaxLeadNs);
}

TEST(RealTimeBusClock, AnIdlePortStartsAgainFromNow) {
    FakeRealTime time;
    RealTimeBusClock clock(time.Source());
    clock.Access();
    time.nowNs += 40'000'000; // 40 ms between two sweeps
    const int64_t at = clock.Access();
    EXPECT_EQ(at, 40'000'000);
    time.nowNs += RealTimeBusClock::kMaxLagNs / 2; // a short preemption is caught up
    EXPECT_EQ(clock.Access(), at + kBusCycleNs);
}

// Conversions paced a millisecond apart (a roll) are sampled at their own
// instants once the converter is told that the port lay idle.
TEST(RealTimeBusClock, AResumedPortTakesUpTheRealTime) {
    FakeRealTime time;
    auto clock = std::make_shared<RealTimeBusClock>(time.Source());
    auto converter = CreateCalibratedConverter(clock);
    converter->In(0x379);
    time.nowNs += 1'000'000; // less than kMaxLagNs: without the notice it would lag
    static_cast<PortBackend&>(*converter).Resume();
    EXPECT_GE(clock->Access(), 1'000'000);
    const int64_t before = clock->Elapsed();
    clock->Resume(); // never back
    EXPECT_GE(clock->Elapsed(), before);
}

TEST(RealTimeBusClock, AFastMachineIsHeldToOneBusCyclePerAccess) {
    FakeRealTime time;
    time.stepNs = 10; // each access costs far less than a bus cycle
    RealTimeBusClock clock(time.Source());
    int64_t last = -kBusCycleNs;
    for (int i = 0; i < 20'000; ++i) {
        const int64_t at = clock.Access();
        ASSERT_GE(at - last, kBusCycleNs);
        last = at;
    }
    EXPECT_EQ(clock.Elapsed(), 20'000 * kBusCycleNs);
    // The accesses never run further ahead of real time than the allowed lead.
    EXPECT_GE(time.nowNs, clock.Elapsed() - RealTimeBusClock::kMaxLeadNs - kBusCycleNs);
}
