#include "acquisition/port.h"
#include "acquisition/sweep.h"
#include "acquisition/trigger_robustness.h"
#include "acquisition/trigger_search.h"
#include "platform/event.h"
#include "platform/recording_port.h"

#include <gtest/gtest.h>

#include <vector>

using platform::PortAccess;
using platform::PortRead;
using platform::PortWrite;

namespace {

class RobustTrigger : public testing::Test {
  protected:
    RobustTrigger() { SetPortBackend(&m_port); }
    ~RobustTrigger() override { SetPortBackend(m_pPrevious); }

    // The data lines answer codes(i) for the i-th read, for ever after.
    template <class Codes> void ScriptCodes(std::size_t reads, Codes codes) {
        std::vector<uint8_t> values(reads);
        for (std::size_t i = 0; i < reads; ++i)
            values[i] = codes(i);
        m_port.Script(kDataPort, values);
    }
    std::size_t DataReads() const {
        std::size_t count = 0;
        for (const PortAccess& access : m_port.Log())
            count += access.kind == PortAccess::Kind::kRead && access.address == kDataPort;
        return count;
    }
    static SweepSettings Software(int32_t level, uint32_t N) {
        SweepSettings settings;
        settings.nTriggerMode = 1;
        settings.nTriggerSlope = 1;
        settings.nTriggerLevel = level;
        settings.fYCorrection = 1.0f;
        settings.nSampleCount = N;
        settings.nWaitCycles = 1;
        return settings;
    }

    platform::PortBackend* m_pPrevious = GetPortBackend();
    platform::RecordingPort m_port;
    platform::EventHandle m_hStop = platform::CreateEventObject(false, false);
    StopPoll m_stop{m_hStop};
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(4096, 0);
};

} // namespace

TEST(TriggerRobustnessUnits, ConvertSettingsToSamplesAndCodes) {
    EXPECT_EQ(PreTriggerSamples(6000, 0), 0u);
    EXPECT_EQ(PreTriggerSamples(6000, 50), 3000u);
    EXPECT_EQ(PreTriggerSamples(6000, 90), 5400u);
    EXPECT_EQ(PreTriggerSamples(6000, 120), 5400u) << "clamped to 90 %";
    EXPECT_EQ(PreTriggerSamples(6000, -5), 0u);
    EXPECT_EQ(PreTriggerSamples(1'000'000, 90), 900'000u);
    EXPECT_EQ(HoldoffSamples(0.0, 3.0), 0u);
    EXPECT_EQ(HoldoffSamples(45e-6, 1.0), 45u);
    EXPECT_EQ(HoldoffSamples(10e-6, 3.0), 4u) << "rounded up: never earlier than asked";
    EXPECT_EQ(HoldoffSamples(-1.0, 3.0), 0u);
    EXPECT_DOUBLE_EQ(HysteresisCodesForVolts(5.0 / 256.0 * 6.0, 1.0), 6.0);
    EXPECT_DOUBLE_EQ(HysteresisCodesForVolts(5.0 / 256.0 * 6.0, 2.0), 3.0);
    EXPECT_DOUBLE_EQ(HysteresisVoltsForCodes(3.0, 2.0), 5.0 / 256.0 * 6.0);
    EXPECT_TRUE(TriggerRobustness{}.IsPlain());
}

TEST(TriggerRobustnessUnits, ArmingNeedsTheFarSideOfTheHysteresis) {
    TriggerArming plain(100.0, 0.0, true);
    EXPECT_TRUE(plain.Armed());
    TriggerArming rising(100.0, 6.0, true);
    rising.See(95.0);
    EXPECT_FALSE(rising.Armed());
    rising.See(94.0);
    EXPECT_TRUE(rising.Armed());
    TriggerArming falling(100.0, 6.0, false);
    falling.See(105.0);
    EXPECT_FALSE(falling.Armed());
    falling.See(106.0);
    EXPECT_TRUE(falling.Armed());
    // Gone as far past the level on the other side: that edge is over.
    rising.See(105.0);
    EXPECT_TRUE(rising.Armed());
    rising.See(106.0);
    EXPECT_FALSE(rising.Armed());
    falling.See(94.0);
    EXPECT_FALSE(falling.Armed());
    plain.See(1000.0);
    EXPECT_TRUE(plain.Armed());
}

// A rising crossing every 10 conversions (code 100 after nine 0s): the holdoff
// decides which crossing of the second sweep's search fires. The first sweep
// fires on its 10th conversion and takes 20; the second search's k-th
// conversion then lies 20 + k conversions after the first trigger.
struct HoldoffCase {
    uint64_t holdoff;
    std::size_t secondSearch; // conversions of the second search
};

class Holdoff : public RobustTrigger, public testing::WithParamInterface<HoldoffCase> {};

TEST_P(Holdoff, DelaysTheNextTriggerBySampleCounts) {
    const HoldoffCase& c = GetParam();
    ScriptCodes(1000, [](std::size_t i) { return i % 10 == 9 ? 100 : 0; });
    SweepSettings settings = Software(50, 20);
    settings.robustness.holdoffSamples = c.holdoff;
    settings.robustness.hysteresisCodes = c.holdoff == 0 ? 1.0 : 0.0; // never plain
    TriggerHistory history;
    ASSERT_TRUE(SearchAndCapture(m_buffer.data(), settings, m_stop, nullptr, nullptr, &history));
    EXPECT_EQ(DataReads(), 10u + 20u);
    EXPECT_EQ(history.samplesSinceTrigger, 20u);
    ASSERT_TRUE(SearchAndCapture(m_buffer.data(), settings, m_stop, nullptr, nullptr, &history));
    EXPECT_EQ(DataReads(), 30u + c.secondSearch + 20u);
    EXPECT_EQ(history.samplesSinceTrigger, 20u) << "reset where it fired";
}

INSTANTIATE_TEST_SUITE_P(Counts, Holdoff,
                         testing::Values(HoldoffCase{0, 10}, HoldoffCase{30, 10},
                                         HoldoffCase{31, 20}, HoldoffCase{45, 30},
                                         HoldoffCase{50, 30}, HoldoffCase{51, 40}));

TEST_F(RobustTrigger, AHoldoffBeyondTheSearchLetsItGiveUp) {
    ScriptCodes(1000, [](std::size_t i) { return i % 10 == 9 ? 100 : 0; });
    SweepSettings settings = Software(50, 20);
    settings.robustness.holdoffSamples = 1000;
    TriggerHistory history;
    history.samplesSinceTrigger = 0;
    ASSERT_TRUE(SearchAndCapture(m_buffer.data(), settings, m_stop, nullptr, nullptr, &history));
    EXPECT_EQ(DataReads(), 3u * 20u + 20u) << "3 x N, then the sweep untriggered";
    EXPECT_EQ(history.samplesSinceTrigger, 80u);
}

// A sawtooth 0, 10, ..., 90: the level 45 is crossed rising at every 50.
// Position 1/3 of 30 samples keeps 10 before the trigger point; the search
// waits until it has them, then the sweep continues without a settling run.
TEST_F(RobustTrigger, PositionKeepsTheSamplesBeforeTheCrossing) {
    ScriptCodes(1000, [](std::size_t i) { return static_cast<uint8_t>(i % 10 * 10); });
    SweepSettings settings = Software(45, 30);
    settings.robustness.preTriggerSamples = 10;
    ASSERT_TRUE(SearchAndCapture(m_buffer.data(), settings, m_stop));
    // The crossing at read 5 comes before the ring is full; the one at read 15 fires.
    EXPECT_EQ(DataReads(), 16u + 20u);
    const std::vector<uint8_t> expected = {60, 70, 80, 90, 0, 10, 20, 30, 40, 50,
                                           60, 70, 80, 90, 0, 10, 20, 30, 40, 50,
                                           60, 70, 80, 90, 0, 10, 20, 30, 40, 50};
    EXPECT_EQ(std::vector<uint8_t>(m_buffer.begin(), m_buffer.begin() + 30), expected);
    // Each conversion keeps its own three accesses: the firing one gets its
    // closing write, and no settling run follows.
    const auto& log = m_port.Log();
    const std::size_t settle = 1;
    for (std::size_t k = 0; k < 36; ++k) {
        ASSERT_EQ(log[settle + 3 * k], PortWrite(kControlPort, 0xFE)) << k;
        ASSERT_EQ(log[settle + 3 * k + 2], PortWrite(kControlPort, 0xFF)) << k;
    }
    EXPECT_EQ(log.size(), settle + 3u * 36u);
}

TEST_F(RobustTrigger, FallingSlopeFiresOnItsMirrorImage) {
    ScriptCodes(1000, [](std::size_t i) { return static_cast<uint8_t>(90 - i % 10 * 10); });
    SweepSettings settings = Software(45, 30);
    settings.nTriggerSlope = 0;
    settings.robustness.preTriggerSamples = 10;
    ASSERT_TRUE(SearchAndCapture(m_buffer.data(), settings, m_stop));
    EXPECT_EQ(DataReads(), 16u + 20u);
    EXPECT_EQ(m_buffer[9], 40) << "the first code at or below the level, last before the point";
}

// Hysteresis of 20 codes around level 50: a wobble 45..55 never arms the
// search; a dip to 30 does, and the next crossing fires.
TEST_F(RobustTrigger, HysteresisIgnoresCrossingsUntilArmed) {
    std::vector<uint8_t> codes;
    for (int k = 0; k < 10; ++k) {
        codes.push_back(45);
        codes.push_back(55);
    }
    codes.insert(codes.end(), {30, 40, 45, 60});
    m_port.Script(kDataPort, codes);
    m_port.SetDefaultRead(kDataPort, 60);
    SweepSettings settings = Software(50, 100);
    settings.robustness.hysteresisCodes = 20.0;
    ASSERT_TRUE(SearchAndCapture(m_buffer.data(), settings, m_stop));
    EXPECT_EQ(DataReads(), 24u + 100u);

    m_port.ClearLog();
    m_port.Script(kDataPort, codes);
    settings.robustness.hysteresisCodes = 0.0;
    settings.robustness.holdoffSamples = 1; // not plain, no hysteresis
    ASSERT_TRUE(SearchAndCapture(m_buffer.data(), settings, m_stop));
    EXPECT_EQ(DataReads(), 2u + 100u) << "without it the first wobble fires";
}

TEST(TriggerLevelToMiddle, PutsTheLevelAtTheMiddleOfTheRange) {
    const std::vector<uint8_t> codes = {20, 200, 100, 40};
    EXPECT_EQ(MidRangeTriggerLevel(codes, 1.0f), 110);
    EXPECT_EQ(MidRangeTriggerLevel(codes, 2.0f), 220);
    EXPECT_EQ(MidRangeTriggerLevel(std::vector<uint8_t>{7, 8}, 1.0f), 8) << "7.5 rounds up";
    EXPECT_EQ(MidRangeTriggerLevel(std::vector<uint8_t>{}, 1.0f), std::nullopt);
}
