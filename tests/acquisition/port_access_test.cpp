#include "acquisition/port_access.h"

#include "acquisition/port.h"

#include <cerrno>
#include <gtest/gtest.h>

struct SourceCase {
    const char* name;
    platform::LptAccessResult grant;
    const char* ioPortList;
    PortSource source;
    bool listed;
    const char* refusalMentions; // empty: no refusal to show
};

class PortSourceChoice : public testing::TestWithParam<SourceCase> {};

TEST_P(PortSourceChoice, FollowsTheGrantAndExplainsARefusedPort) {
    const SourceCase& c = GetParam();
    const PortAccessReport report = ChoosePortSource(c.grant, c.ioPortList);
    EXPECT_EQ(report.source, c.source);
    EXPECT_EQ(report.parallelPortListed, c.listed);
    EXPECT_EQ(report.error, c.grant.error);
    if (*c.refusalMentions) {
        EXPECT_NE(report.refusal.find(c.refusalMentions), std::string::npos) << report.refusal;
        EXPECT_NE(report.refusal.find("cap_sys_rawio"), std::string::npos) << report.refusal;
    } else {
        EXPECT_EQ(report.refusal, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortSourceChoice,
    testing::Values(
        SourceCase{"Granted", {true, 0}, "  0378-037a : parport0\n", PortSource::kLpt1, true, ""},
        SourceCase{"RefusedWithAPort",
                   {false, EPERM},
                   "  0000-0000 : parport0\n",
                   PortSource::kSimulatedConverter,
                   true,
                   "Operation not permitted"},
        SourceCase{"KernelWithoutIopermAndAPort",
                   {false, ENOSYS},
                   "  0378-037a : parport0\n",
                   PortSource::kSimulatedConverter,
                   true,
                   "Function not implemented"},
        SourceCase{"NoPortAtAll",
                   {false, ENOSYS},
                   "  03f8-03ff : serial\n",
                   PortSource::kSimulatedConverter,
                   false,
                   ""}),
    [](const testing::TestParamInfo<SourceCase>& param) { return std::string(param.param.name); });

TEST(PortSourceName, SaysWhichSourceIsLive) {
    EXPECT_EQ(PortSourceName(PortSource::kLpt1), "LPT1 (0x378)");
    EXPECT_EQ(PortSourceName(PortSource::kSimulatedConverter),
              "simulated converter (1 kHz calibrator)");
}

TEST(GrantPortAccess, InstallsTheChosenSourceOnce) {
    platform::PortBackend* previous = GetPortBackend();
    const PortAccessReport& report = GrantPortAccess();
    platform::PortBackend* installed = GetPortBackend();
    EXPECT_NE(installed, nullptr);
    EXPECT_EQ(report.source == PortSource::kLpt1, report.error == 0);
    EXPECT_EQ(&GrantPortAccess(), &report); // asked once: the same report and backend
    EXPECT_EQ(GetPortBackend(), installed);
    SetPortBackend(previous);
}
