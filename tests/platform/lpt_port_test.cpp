/*
 * Checks how a parallel port and its ECR are detected, without touching real hardware. The text of
 * an I/O port list is searched first; then probes run against port back ends that either replay
 * scripted reads and log each access, or model what answers at an address. The log comparisons fix
 * the exact order of reads and writes, since a probe must put back the registers it changed. The
 * model-based cases check the same restoration by looking at the state left behind.
 */
#include "platform/lpt_port.h"

#include "platform/bus_clock.h"
#include "platform/lpt1_registers.h"
#include "platform/recording_port.h"
#include "platform/simulated_converter.h"

#include <gtest/gtest.h>

struct IoPortListCase {
    const char* name;
    const char* list;
    bool listsParallelPort;
};

class IoPortList : public testing::TestWithParam<IoPortListCase> {};

TEST_P(IoPortList, ShowsAParallelPort) {
    EXPECT_EQ(platform::ListsParallelPort(GetParam().list), GetParam().listsParallelPort);
}

// A port counts by its name, even when the addresses are shown as zeros, or by a range that starts
// at 0378, whatever the name. A range that merely covers 0x378, such as 0370-037f, does not count.
INSTANTIATE_TEST_SUITE_P(
    Table, IoPortList,
    testing::Values(IoPortListCase{"AsRootSeesIt",
                                   "0000-0cf7 : PCI Bus 0000:00\n  0378-037a : parport0\n", true},
                    IoPortListCase{"WithoutRootAddressesAreZero", "  0000-0000 : parport0\n", true},
                    IoPortListCase{"RangeFrom0x378", "  0378-037f : lp\n", true},
                    IoPortListCase{
                        "NoParallelPort",
                        "0000-0cf7 : PCI Bus 0000:00\n  0070-0071 : rtc_cmos\n  03f8-03ff : serial",
                        false},
                    IoPortListCase{"RangeAroundIt", "  0370-037f : other", false},
                    IoPortListCase{"Empty", "", false}),
    [](const testing::TestParamInfo<IoPortListCase>& param) {
        return std::string(param.param.name);
    });

namespace {

using platform::kLpt1Control;
using platform::kLpt1Data;
using platform::PortRead;
using platform::PortWrite;

TEST(PortAnswers, DrivesTheDataLinesWritesTwoPatternsAndPutsBothRegistersBack) {
    platform::RecordingPort port;
    // The control register is left at 0x2C, with the direction bit 0x20 set. The probe has to
    // write 0x0C, which clears that bit, before the data lines carry what it writes.
    port.Script(kLpt1Control, {0x2C});
    // The first value is the data byte to be saved; the other two are the read-backs of the
    // patterns 0xAA and 0x55, which between them set and clear each data line.
    port.Script(kLpt1Data, {0x11, 0xAA, 0x55});
    EXPECT_TRUE(platform::PortAnswers(port));
    // The saved data byte goes back before the control byte, so it is written while the port still
    // drives its lines. Swapping the two restoring writes would fail this comparison.
    const std::vector<platform::PortAccess> expected = {
        PortRead(kLpt1Control, 0x2C), PortRead(kLpt1Data, 0x11),  PortWrite(kLpt1Control, 0x0C),
        PortWrite(kLpt1Data, 0xAA),   PortRead(kLpt1Data, 0xAA),  PortWrite(kLpt1Data, 0x55),
        PortRead(kLpt1Data, 0x55),    PortWrite(kLpt1Data, 0x11), PortWrite(kLpt1Control, 0x2C)};
    EXPECT_EQ(port.Log(), expected);
}

TEST(PortAnswers, EmptyIoSpaceOrOnePatternLostIsNoPort) {
    platform::RecordingPort empty; // every read 0xFF, as a floating bus
    EXPECT_FALSE(platform::PortAnswers(empty));
    // A failed probe restores as well: the last write returns the 0xFF that was read from control
    // at the start.
    EXPECT_EQ(empty.Log().back(), PortWrite(kLpt1Control, 0xFF));
    platform::RecordingPort stuck;
    // The first pattern reads back correctly and the second comes back as 0x54 instead of 0x55, so
    // one good read-back must not be enough.
    stuck.Script(kLpt1Data, {0x00, 0xAA, 0x54});
    EXPECT_FALSE(platform::PortAnswers(stuck));
}

TEST(PortAnswers, TheModelOfLpt1Answers) {
    auto clock = std::make_shared<platform::VirtualBusClock>();
    auto model = platform::CreateCalibratedConverter(clock);
    EXPECT_TRUE(platform::PortAnswers(*model));
}

} // namespace

namespace {

using platform::kLpt1Ecr;

// What answers at LPT1's ECR address: nothing (a floating bus), an ECR with
// its FIFO empty, the control register again (a card that decodes ten address
// bits), or another device's plain latch.
enum class AtEcr { kNothing, kEcr, kControlAgain, kLatch };

// Keeps a control byte and one byte for the ECR address, and lets AtEcr decide how that address
// reads and which byte a write there changes. Each write is logged before it takes effect, so a
// test can check both the final state and whether the ECR address was written at all.
class EcrModelPort final : public platform::PortBackend {
  public:
    EcrModelPort(AtEcr at, uint8_t control, uint8_t ecr)
        : m_at(at), m_control(control), m_ecr(ecr) {}
    uint8_t In(uint16_t address) override {
        if (address == kLpt1Control)
            return m_control;
        // Other addresses read as an empty bus, so a probe that strays from the two registers gets
        // 0xFF.
        if (address != kLpt1Ecr)
            return 0xFF;
        switch (m_at) {
        case AtEcr::kNothing:
            return 0xFF;
        case AtEcr::kEcr:
            // The low two bits are made up on each read and not taken from the stored byte: a
            // stored 0x14 reads as 0x15, and after a write of 0x34 the register reads 0x35.
            return static_cast<uint8_t>((m_ecr & 0xFC) | 0x01); // FIFO empty, not full
        case AtEcr::kControlAgain:
            return m_control;
        // A latch gives back all eight bits as written. Holding 0x05 it passes for an empty FIFO
        // at first, but after the write of 0x34 it reads 0x34 and not 0x35, which is how it is
        // told from an ECR.
        case AtEcr::kLatch:
            return m_ecr;
        }
        return 0xFF;
    }
    void Out(uint16_t address, uint8_t value) override {
        m_writes.push_back(PortWrite(address, value));
        if (address == kLpt1Control || (address == kLpt1Ecr && m_at == AtEcr::kControlAgain))
            m_control = value;
        else if (address == kLpt1Ecr && m_at == AtEcr::kEcr)
            m_ecr = static_cast<uint8_t>(value & 0xFC); // the FIFO bits are read-only
        else if (address == kLpt1Ecr && m_at == AtEcr::kLatch)
            m_ecr = value;
    }
    uint8_t Control() const { return m_control; }
    uint8_t EcrRegister() const { return m_ecr; }
    const std::vector<platform::PortAccess>& Writes() const { return m_writes; }

  private:
    AtEcr m_at;
    uint8_t m_control;
    uint8_t m_ecr;
    std::vector<platform::PortAccess> m_writes;
};

struct EcrCase {
    const char* name;
    AtEcr at;
    uint8_t control; // as the port was left
    uint8_t ecr;     // the ECR's or the latch's value
    bool found;
    bool writesEcrAddress;
};

class EcrDetection : public testing::TestWithParam<EcrCase> {};

TEST_P(EcrDetection, FindsAnEcrByReadBackAndLeavesThePortAsItWas) {
    const EcrCase& c = GetParam();
    EcrModelPort port(c.at, c.control, c.ecr);
    EXPECT_EQ(platform::EcrPresent(port), c.found);
    EXPECT_EQ(port.Control(), c.control);
    // The probe restores the byte it read, FIFO bits included. For a stored 0x14 it reads and
    // writes back 0x15, and the model masks that to 0x14 again, so the comparison holds.
    EXPECT_EQ(port.EcrRegister(), c.ecr);
    // Tells a candidate rejected by reading alone from one rejected after a trial write. The
    // floating bus and the repeated control register must fall in the first group, the latch in
    // the second.
    const bool wroteEcr =
        std::any_of(port.Writes().begin(), port.Writes().end(),
                    [](const platform::PortAccess& access) { return access.address == kLpt1Ecr; });
    EXPECT_EQ(wroteEcr, c.writesEcrAddress);
    // Only the probe's own value, 0x34, and the restoring writes go out.
    for (const platform::PortAccess& access : port.Writes()) {
        if (access.address == kLpt1Control) {
            EXPECT_TRUE(access.value == 0x0C || access.value == 0x0E || access.value == c.control)
                << access;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EcrDetection,
    testing::Values(
        // Empty I/O space reads 0xFF: both FIFO bits set, so nothing is written there.
        EcrCase{"NothingThere", AtEcr::kNothing, 0xCC, 0xFF, false, false},
        EcrCase{"EcrInStandardMode", AtEcr::kEcr, 0xCC, 0x14, true, true},
        EcrCase{"EcrLeftInEcpModeByTheBios", AtEcr::kEcr, 0x04, 0x74, true, true},
        // Strobe active when the probe starts: its low bits would look like an
        // empty FIFO if control were not set to 0x0C first.
        EcrCase{"ControlRegisterSeenAgain", AtEcr::kControlAgain, 0x05, 0x05, false, false},
        EcrCase{"AnotherDevicesLatch", AtEcr::kLatch, 0xCC, 0x05, false, true}),
    [](const testing::TestParamInfo<EcrCase>& param) { return std::string(param.param.name); });

TEST(EcrDetection, TheProbeWritesPs2ModeAndReadsItBackWithTheFifoEmpty) {
    platform::RecordingPort port;
    port.Script(kLpt1Control, {0x04});
    // Two reads come before the write and one after it. Only the upper bits change from 0x15 to
    // 0x35, while the low bits stay at 01, the pattern of an empty FIFO that is not full.
    port.Script(kLpt1Ecr, {0x15, 0x15, 0x35});
    EXPECT_TRUE(platform::EcrPresent(port));
    const std::vector<platform::PortAccess> expected = {
        PortRead(kLpt1Control, 0x04), PortWrite(kLpt1Control, 0x0C), PortRead(kLpt1Ecr, 0x15),
        PortRead(kLpt1Ecr, 0x15),     PortWrite(kLpt1Ecr, 0x34),     PortRead(kLpt1Ecr, 0x35),
        PortWrite(kLpt1Ecr, 0x15),    PortWrite(kLpt1Control, 0x04)};
    EXPECT_EQ(port.Log(), expected);
}

TEST(LegacyEcrAddress, OnlyTheIsaBasesHaveTheirEcrAtBasePlus0x402) {
    // For the three ISA bases the result is the plain sum, for example 0x378 + 0x402 = 0x77A.
    // Other addresses give an empty result: 0xDC00 lies outside the ISA bases, and 0x37A is the
    // control register of the port at 0x378, not a base.
    EXPECT_EQ(platform::LegacyEcrAddress(0x378), 0x77A);
    EXPECT_EQ(platform::LegacyEcrAddress(0x278), 0x67A);
    EXPECT_EQ(platform::LegacyEcrAddress(0x3BC), 0x7BE);
    EXPECT_FALSE(platform::LegacyEcrAddress(0xDC00));
    EXPECT_FALSE(platform::LegacyEcrAddress(0x37A));
}

} // namespace
