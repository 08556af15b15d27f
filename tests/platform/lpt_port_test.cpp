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
    port.Script(kLpt1Control, {0x2C});
    port.Script(kLpt1Data, {0x11, 0xAA, 0x55});
    EXPECT_TRUE(platform::PortAnswers(port));
    const std::vector<platform::PortAccess> expected = {
        PortRead(kLpt1Control, 0x2C), PortRead(kLpt1Data, 0x11),  PortWrite(kLpt1Control, 0x0C),
        PortWrite(kLpt1Data, 0xAA),   PortRead(kLpt1Data, 0xAA),  PortWrite(kLpt1Data, 0x55),
        PortRead(kLpt1Data, 0x55),    PortWrite(kLpt1Data, 0x11), PortWrite(kLpt1Control, 0x2C)};
    EXPECT_EQ(port.Log(), expected);
}

TEST(PortAnswers, EmptyIoSpaceOrOnePatternLostIsNoPort) {
    platform::RecordingPort empty; // every read 0xFF, as a floating bus
    EXPECT_FALSE(platform::PortAnswers(empty));
    EXPECT_EQ(empty.Log().back(), PortWrite(kLpt1Control, 0xFF));
    platform::RecordingPort stuck;
    stuck.Script(kLpt1Data, {0x00, 0xAA, 0x54});
    EXPECT_FALSE(platform::PortAnswers(stuck));
}

TEST(PortAnswers, TheModelOfLpt1Answers) {
    auto clock = std::make_shared<platform::VirtualBusClock>();
    auto model = platform::CreateCalibratedConverter(clock);
    EXPECT_TRUE(platform::PortAnswers(*model));
}

} // namespace
