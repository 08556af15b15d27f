#include "platform/lpt_port.h"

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
