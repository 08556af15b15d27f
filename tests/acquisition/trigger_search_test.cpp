/*
 * Runs the software and hardware trigger searches against a recording port, which feeds them
 * scripted bytes and logs their accesses. A test scripts its reads first, then calls a search with
 * the fixture's stop poll, then checks both how the search ended and how many accesses it took, so
 * a right ending reached too early or too late still fails. The port backend is global state: the
 * fixture swaps its own in for each test and puts the former one back.
 */
#include "acquisition/port.h"
#include "acquisition/trigger_search.h"
#include "platform/event.h"
#include "platform/recording_port.h"

#include <gtest/gtest.h>

using platform::PortAccess;
using platform::PortRead;
using platform::PortWrite;

namespace {

class SearchTest : public testing::Test {
  protected:
    // Member initializers run before this body, so m_pPrevious already holds the former backend
    // when the swap is made. The destructor body puts it back while m_port still exists.
    SearchTest() { SetPortBackend(&m_port); }
    ~SearchTest() override { SetPortBackend(m_pPrevious); }

    std::size_t Reads(uint16_t address) const {
        std::size_t count = 0;
        for (const auto& access : m_port.Log())
            count += access.kind == PortAccess::Kind::kRead && access.address == address;
        return count;
    }

    platform::PortBackend* m_pPrevious = GetPortBackend();
    platform::RecordingPort m_port;
    // Declared before m_stop, which is initialised from it.
    platform::EventHandle m_hStop = platform::CreateEventObject(false, false);
    StopPoll m_stop{m_hStop};
};

SweepSettings Settings(int32_t level, float y, int32_t slope, uint32_t N, uint16_t W) {
    SweepSettings settings;
    settings.nTriggerLevel = level;
    settings.fYCorrection = y;
    settings.nTriggerSlope = slope;
    settings.nSampleCount = N;
    settings.nWaitCycles = W;
    return settings;
}

} // namespace

// The threshold is level / y in converter codes: 27 / 2.0 = 13.5. A search that does not fire must
// read 3N codes, so N = 4 gives 12 conversions.
struct SoftwareCase {
    const char* name;
    std::vector<uint8_t> codes; // then `rest` for ever
    uint8_t rest;
    int32_t level;
    float y;
    int32_t slope;
    uint32_t N;
    SearchEnd end;
    std::size_t conversions;
};

class SoftwareSearch : public SearchTest, public testing::WithParamInterface<SoftwareCase> {};

TEST_P(SoftwareSearch, FiresOnTheRisingCrossingOrGivesUpAfter3N) {
    const SoftwareCase& c = GetParam();
    const uint16_t W = 1;
    m_port.Script(kDataPort, c.codes);
    m_port.SetDefaultRead(kDataPort, c.rest);
    EXPECT_EQ(SoftwareTriggerSearch(Settings(c.level, c.y, c.slope, c.N, W), m_stop), c.end);
    EXPECT_EQ(Reads(kDataPort), c.conversions);

    const auto& log = m_port.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), PortWrite(kControlPort, 0xFF)); // the search's settling run
    if (c.end == SearchEnd::kFired) // the firing conversion skips its idle write
        EXPECT_EQ(log.back().kind, PortAccess::Kind::kRead);
    else
        EXPECT_EQ(log.back(), PortWrite(kControlPort, 0xFF));
}

// With threshold 26 the codes 5, 20, 40 fire at the third, the step from below to above. A
// previous code of exactly 26 fires even when 25 follows, but the first conversion has no previous
// code, so 26, 26 takes two. Around 150 the codes 200, 140, 200 fire at the third; as a signed
// byte 200 would be -56. A steady 13 stays under 13.5 and runs out after 3 x 2 = 6, where a
// threshold cut to 13 would fire.
INSTANTIATE_TEST_SUITE_P(
    Table, SoftwareSearch,
    testing::Values(
        SoftwareCase{
            "FiresAtTheCodeAboveTheLevel", {5, 20, 40}, 0, 26, 1.0f, 1, 10, SearchEnd::kFired, 3},
        SoftwareCase{
            "PreviousOnTheThresholdFires", {26, 25}, 0, 26, 1.0f, 1, 10, SearchEnd::kFired, 2},
        SoftwareCase{"FirstConversionNeverFires", {26}, 26, 26, 1.0f, 1, 10, SearchEnd::kFired, 2},
        SoftwareCase{"AboveTheThresholdNeverFires",
                     {30, 40, 50},
                     60,
                     26,
                     1.0f,
                     1,
                     4,
                     SearchEnd::kExhausted,
                     12},
        SoftwareCase{
            "CodesCompareUnsigned", {200, 140, 200}, 0, 150, 1.0f, 1, 10, SearchEnd::kFired, 3},
        SoftwareCase{"ThresholdKeepsItsFraction",
                     {13, 13, 13},
                     13,
                     27,
                     2.0f,
                     1,
                     2,
                     SearchEnd::kExhausted,
                     6},
        SoftwareCase{
            "FractionalThresholdCrossed", {13, 14}, 0, 27, 2.0f, 1, 10, SearchEnd::kFired, 2},
        SoftwareCase{"YScaleBelowOneRaisesTheThreshold",
                     {50, 51, 52},
                     0,
                     26,
                     0.5f,
                     1,
                     10,
                     SearchEnd::kFired,
                     3},
        SoftwareCase{"AnyNonzeroSlopeIsRising", {5, 40}, 0, 26, 1.0f, 7, 10, SearchEnd::kFired, 2},
        SoftwareCase{"FallingSlopeRunsAll3NConversions",
                     {5, 20, 40, 5},
                     40,
                     26,
                     1.0f,
                     0,
                     5,
                     SearchEnd::kExhausted,
                     15}),
    [](const testing::TestParamInfo<SoftwareCase>& param) {
        return std::string(param.param.name);
    });

TEST_F(SearchTest, SoftwareSearchMakesWStrobeWritesPerConversion) {
    m_port.Script(kDataPort, {5, 40});
    EXPECT_EQ(SoftwareTriggerSearch(Settings(26, 1.0f, 1, 10, 3), m_stop), SearchEnd::kFired);
    // With W = 3 the settling run and each conversion's strobe take three writes, while the idle
    // write between conversions stays single.
    const PortAccess FF = PortWrite(kControlPort, 0xFF), FE = PortWrite(kControlPort, 0xFE);
    EXPECT_EQ(m_port.Log(), (std::vector<PortAccess>{FF, FF, FF, FE, FE, FE, PortRead(kDataPort, 5),
                                                     FF, FE, FE, FE, PortRead(kDataPort, 40)}));
}

// The limit of 3 x 0 conversions leaves just the W = 2 settling writes and no read.
TEST_F(SearchTest, SoftwareSearchForAnEmptySweepOnlySettles) {
    EXPECT_EQ(SoftwareTriggerSearch(Settings(26, 1.0f, 1, 0, 2), m_stop), SearchEnd::kExhausted);
    EXPECT_EQ(m_port.Log(), std::vector<PortAccess>(2, PortWrite(kControlPort, 0xFF)));
}

// Bit 0x40 of a status byte is the ack. The limit is 9 x (W + 1) x N polls: W = 1 and N = 5 give
// 90, W = 0 and N = 3 give 27.
struct HardwareCase {
    const char* name;
    std::vector<uint8_t> statuses; // then `rest` for ever
    uint8_t rest;
    uint16_t W;
    uint32_t N;
    SearchEnd end;
    std::size_t polls;
};

class HardwareSearch : public SearchTest, public testing::WithParamInterface<HardwareCase> {};

TEST_P(HardwareSearch, FiresOnALowToHighAckOrGivesUpAfter9WPlus1N) {
    const HardwareCase& c = GetParam();
    m_port.Script(kStatusPort, c.statuses);
    m_port.SetDefaultRead(kStatusPort, c.rest);
    EXPECT_EQ(HardwareTriggerSearch(Settings(26, 1.0f, 1, c.N, c.W), m_stop), c.end);
    EXPECT_EQ(m_port.Log().size(), c.polls); // status reads and nothing else
    EXPECT_EQ(Reads(kStatusPort), c.polls);
}

// A first reading of 0x40 has no low before it, so 0x40, 0, 0, 0x40 fires at the fourth. 0xBF sets
// every bit but 0x40 and so reads as low.
INSTANTIATE_TEST_SUITE_P(
    Table, HardwareSearch,
    testing::Values(
        HardwareCase{"FiresAtTheFourthReading", {0x40, 0, 0, 0x40}, 0, 1, 10, SearchEnd::kFired, 4},
        HardwareCase{"AckHeldHighNeverFires", {}, 0x40, 1, 5, SearchEnd::kExhausted, 90},
        HardwareCase{"AckHeldLowNeverFires", {}, 0x00, 0, 3, SearchEnd::kExhausted, 27},
        HardwareCase{"OtherStatusBitsDoNotCount", {0xBF, 0x40}, 0, 1, 10, SearchEnd::kFired, 2},
        HardwareCase{"EmptySweepPollsNothing", {}, 0x40, 1, 0, SearchEnd::kExhausted, 0},
        // 9 x 65536 x 65536 wraps to 0 as an unsigned 32-bit product
        HardwareCase{
            "LimitIsAnUnsigned32BitProduct", {}, 0x40, 65535, 65536, SearchEnd::kExhausted, 0}),
    [](const testing::TestParamInfo<HardwareCase>& param) {
        return std::string(param.param.name);
    });

TEST_F(SearchTest, SearchesLookForAStopBetweenChunks) {
    m_port.SetDefaultRead(kStatusPort, 0x40);
    m_port.SetDefaultRead(kDataPort, 100);
    // Set before the search starts, yet a full chunk of reads is expected, as the event is looked
    // at after a chunk. The ack held high and the large N keep the search from ending any other
    // way.
    platform::SetEvent(m_hStop);
    EXPECT_EQ(HardwareTriggerSearch(Settings(26, 1.0f, 1, 1'000'000, 50), m_stop),
              SearchEnd::kStopped);
    EXPECT_EQ(Reads(kStatusPort), kAccessesPerStopCheck);

    // The stop stays seen: the next loop ends after its first chunk as well.
    m_port.ClearLog();
    EXPECT_EQ(SoftwareTriggerSearch(Settings(26, 1.0f, 0, 1'000'000, 1), m_stop),
              SearchEnd::kStopped);
    // At W = 1 a conversion costs three accesses (strobe write, read, idle write), so a chunk
    // holds a third as many reads. Slope 0 keeps the search from firing.
    EXPECT_EQ(Reads(kDataPort), kAccessesPerStopCheck / 3);
}
