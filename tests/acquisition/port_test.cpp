/*
 * Pins down the exact register traffic of the port functions. Each test scripts what a register
 * will answer, calls the function under test and compares the whole recorded log, so an extra,
 * missing or reordered access fails. The fixture puts a recording port behind the global backend,
 * and the parameterized suites derive from it to run one sequence over several values.
 */
#include "acquisition/port.h"
#include "platform/recording_port.h"

#include <gtest/gtest.h>

using platform::PortAccess;
using platform::PortRead;
using platform::PortWrite;
using Log = std::vector<PortAccess>;

class PortOperations : public testing::Test {
  protected:
    PortOperations() { SetPortBackend(&m_port); }
    ~PortOperations() override { SetPortBackend(m_pPrevious); }
    // Initialized before the constructor body replaces the backend, so it holds the one to
    // restore. The destructor body puts it back before m_port is destroyed, so the global pointer
    // never outlives the port.
    platform::PortBackend* m_pPrevious = GetPortBackend();
    platform::RecordingPort m_port;
};

TEST_F(PortOperations, PortInAndPortOutForwardToTheBackend) {
    m_port.Script(0x379, {0x47});
    PortOut(0x378, 0x12);
    EXPECT_EQ(PortIn(0x379), 0x47);
    EXPECT_EQ(m_port.Log(), (Log{PortWrite(0x378, 0x12), PortRead(0x379, 0x47)}));
}

struct ConvertCase {
    uint16_t W;
};

class ConvertSampleSequence : public PortOperations,
                              public testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertSampleSequence, WStrobeWritesOneReadOneIdleWrite) {
    const uint16_t W = GetParam().W;
    m_port.Script(0x378, {0xC8});
    EXPECT_EQ(ConvertSample(W), 0xC8);
    // W = 2 expects 0xFE, 0xFE, the read, then 0xFF; W = 0 expects the read with no strobe before
    // it.
    Log expected(W, PortWrite(0x37A, 0xFE));
    expected.push_back(PortRead(0x378, 0xC8));
    expected.push_back(PortWrite(0x37A, 0xFF));
    EXPECT_EQ(m_port.Log(), expected);
}

// 65535 is the largest uint16_t, so a loop counter that wraps or is too narrow shows up here.
INSTANTIATE_TEST_SUITE_P(WaitCycles, ConvertSampleSequence,
                         testing::Values(ConvertCase{0}, ConvertCase{1}, ConvertCase{2},
                                         ConvertCase{50}, ConvertCase{65535}));

TEST_F(PortOperations, SettleStrobeWritesIdleWTimes) {
    SettleStrobe(0);
    EXPECT_TRUE(m_port.Log().empty());
    // The log is not cleared in between, so this also relies on the zero call having written
    // nothing.
    SettleStrobe(3);
    EXPECT_EQ(m_port.Log(), Log(3, PortWrite(0x37A, 0xFF)));
}

struct EcrCase {
    uint8_t before;
    uint8_t after;
};

class BidirectionalMode : public PortOperations, public testing::WithParamInterface<EcrCase> {};

TEST_P(BidirectionalMode, ControlZeroThenEcrKeepsBits4To0AndSetsMode001) {
    m_port.Script(0x77A, {GetParam().before});
    SetBidirectionalMode();
    EXPECT_EQ(m_port.Log(), (Log{PortWrite(0x37A, 0x00), PortRead(0x77A, GetParam().before),
                                 PortWrite(0x77A, GetParam().after)}));
}

// after is (before & 0x1F) | 0x20: 0x94 keeps 0x14 and becomes 0x34.
INSTANTIATE_TEST_SUITE_P(EcrValues, BidirectionalMode,
                         testing::Values(EcrCase{0x00, 0x20}, EcrCase{0xFF, 0x3F},
                                         EcrCase{0xE0, 0x20}, EcrCase{0x15, 0x35},
                                         EcrCase{0x94, 0x34}));

struct ReadBackCase {
    uint8_t control;
    bool bidirectional;
};

class BidirectionalCheck : public PortOperations,
                           public testing::WithParamInterface<ReadBackCase> {};

TEST_P(BidirectionalCheck, TwoIdleWritesThenBit5OfTheReadBack) {
    m_port.Script(0x37A, {GetParam().control});
    EXPECT_EQ(CheckBidirectional(), GetParam().bidirectional);
    EXPECT_EQ(m_port.Log(), (Log{PortWrite(0x37A, 0xFF), PortWrite(0x37A, 0xFF),
                                 PortRead(0x37A, GetParam().control)}));
}

// 0x20 has bit 5 alone and 0xDF every bit but that one, so testing any other bit fails.
INSTANTIATE_TEST_SUITE_P(ReadBacks, BidirectionalCheck,
                         testing::Values(ReadBackCase{0xFF, true}, ReadBackCase{0x20, true},
                                         ReadBackCase{0xDF, false}, ReadBackCase{0x00, false}));
