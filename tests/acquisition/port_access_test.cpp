#include "acquisition/port_access.h"

#include "acquisition/port.h"
#include "support/fake_port_system.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Kind = SourceRequest::Kind;

struct NameCase {
    const char* text;
    std::optional<SourceRequest> request;
};

class PortName : public testing::TestWithParam<NameCase> {};

TEST_P(PortName, IsADeviceOrAnIoBaseOrNoPortAtAll) {
    std::string why;
    const auto request = ParsePortName(GetParam().text, &why);
    EXPECT_EQ(request, GetParam().request);
    if (!request) {
        EXPECT_NE(why.find(GetParam().text), std::string::npos) << why;
        EXPECT_NE(why.find("/dev/parport0"), std::string::npos) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortName,
    testing::Values(NameCase{"/dev/parport0", SourceRequest::Device("/dev/parport0")},
                    NameCase{"0xdc00", SourceRequest::DirectIo(0xDC00)},
                    NameCase{"0X378", SourceRequest::DirectIo(0x378)},
                    NameCase{"0xfbfd", SourceRequest::DirectIo(0xFBFD)},
                    NameCase{"0xfbfe", std::nullopt}, // ECR beyond 0xffff
                    NameCase{"0x0", std::nullopt}, NameCase{"0x", std::nullopt},
                    NameCase{"378", std::nullopt}, NameCase{"0x37g", std::nullopt},
                    NameCase{"lpt1", std::nullopt}));

TEST(SourceText, ReadsBackWhatItWrites) {
    for (const SourceRequest& request :
         {SourceRequest{}, SourceRequest::Simulated(), SourceRequest::Device("/dev/parport1"),
          SourceRequest::DirectIo(0xDC00)}) {
        EXPECT_EQ(ParseSourceText(SourceText(request)), request) << SourceText(request);
    }
    EXPECT_EQ(SourceText(SourceRequest::DirectIo(0xDC00)), "0xdc00");
    EXPECT_FALSE(ParseSourceText("nonsense"));
}

TEST(SourceDescription, NamesTheLiveSourceExactly) {
    EXPECT_EQ(SourceDescription(SourceRequest::DirectIo(0x378)), "LPT1 0x378 (direct I/O)");
    EXPECT_EQ(SourceDescription(SourceRequest::DirectIo(0xDC00)), "port 0xdc00 (direct I/O)");
    EXPECT_EQ(SourceDescription(SourceRequest::Device("/dev/parport0")), "/dev/parport0");
    EXPECT_EQ(SourceDescription(SourceRequest::Simulated()),
              "simulated converter (1 kHz calibrator)");
}

struct ChoiceCase {
    const char* name;
    const char* request; // as the profile keeps it: "" automatic, "simulate", a port
    std::function<void(FakePortSystem&)> machine;
    std::vector<std::string> tried; // the system's log, in order
    PortSource source;
    const char* live;
    std::vector<const char*> refusalMentions; // the automatic order's hint
    const char* failure;                      // an explicit request's error; "" when met
};

class SourceChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SourceChoice, FollowsTheOrderAndNeverFallsBackFromAnExplicitChoice) {
    const ChoiceCase& c = GetParam();
    FakePortSystem system;
    c.machine(system);
    const OpenedPort opened = OpenPortSource(ParseSourceText(c.request).value(), system);
    EXPECT_EQ(system.log, c.tried);
    EXPECT_EQ(opened.report.failure, c.failure);
    if (*c.failure) {
        EXPECT_EQ(opened.backend, nullptr);
        return;
    }
    ASSERT_NE(opened.backend, nullptr);
    EXPECT_EQ(opened.report.source, c.source);
    const SourceRequest live = ParseSourceText(c.live).value();
    EXPECT_EQ(opened.report.live, live);
    EXPECT_EQ(opened.report.description, SourceDescription(live));
    if (c.refusalMentions.empty()) {
        EXPECT_EQ(opened.report.refusal, "");
    }
    for (const char* text : c.refusalMentions)
        EXPECT_NE(opened.report.refusal.find(text), std::string::npos) << opened.report.refusal;
}

void NoPort(FakePortSystem& system) {
    system.directError = ENOSYS;
}

void MotherboardPortGranted(FakePortSystem& system) {
    system.directError = 0;
    system.parports = {Parport("parport0", 0x378, 0x778, "/dev/parport0")};
    system.AddDevice("/dev/parport0");
}

void TwoDevicesFirstRefused(FakePortSystem& system) {
    system.directError = EPERM;
    system.parports = {Parport("parport0", 0x378, std::nullopt, "/dev/parport0"),
                       Parport("parport1", 0xDC00, 0xD880, "/dev/parport1")};
    system.AddDevice("/dev/parport0", EACCES);
    system.AddDevice("/dev/parport1");
}

void PortsButAllRefused(FakePortSystem& system) {
    system.directError = EPERM;
    system.ioPorts = "  0000-0000 : parport0\n";
    system.parports = {Parport("parport0", 0x378, std::nullopt, "/dev/parport0")};
    system.AddDevice("/dev/parport0", 0, /*tristate=*/false);
}

void CardGranted(FakePortSystem& system) {
    system.directErrors[0xDC00] = 0;
    system.parports = {Parport("parport1", 0xDC00, 0xD880, "")};
}

INSTANTIATE_TEST_SUITE_P(
    Table, SourceChoice,
    testing::Values(
        ChoiceCase{"AutomaticTakesDirectIoAt0x378First",
                   "",
                   MotherboardPortGranted,
                   {"direct 0x378/0x77a"},
                   PortSource::kDirectIo,
                   "0x378",
                   {},
                   ""},
        ChoiceCase{"AutomaticThenTheFirstDeviceThatOpens",
                   "",
                   TwoDevicesFirstRefused,
                   {"direct 0x378/0x77a", "open /dev/parport0", "open /dev/parport1"},
                   PortSource::kPpdev,
                   "/dev/parport1",
                   {},
                   ""},
        ChoiceCase{
            "AutomaticEndsOnTheSimulatedConverterWithAHint",
            "",
            PortsButAllRefused,
            {"direct 0x378/0x77a", "open /dev/parport0", "simulated"},
            PortSource::kSimulatedConverter,
            "simulate",
            {"Operation not permitted", "no PS/2 bidirectional mode", "group lp", "cap_sys_rawio"},
            ""},
        ChoiceCase{"AutomaticWithoutAnyPortSaysNothing",
                   "",
                   NoPort,
                   {"direct 0x378/0x77a", "simulated"},
                   PortSource::kSimulatedConverter,
                   "simulate",
                   {},
                   ""},
        ChoiceCase{"ExplicitDeviceEvenWhereDirectIoWouldWork",
                   "/dev/parport0",
                   MotherboardPortGranted,
                   {"open /dev/parport0"},
                   PortSource::kPpdev,
                   "/dev/parport0",
                   {},
                   ""},
        ChoiceCase{"ExplicitDeviceThatDoesNotExist",
                   "/dev/parport7",
                   MotherboardPortGranted,
                   {"open /dev/parport7"},
                   PortSource::kSimulatedConverter,
                   "",
                   {},
                   "/dev/parport7 does not exist (is the module ppdev loaded?)"},
        ChoiceCase{"ExplicitDeviceWithoutTristate",
                   "/dev/parport0",
                   PortsButAllRefused,
                   {"open /dev/parport0"},
                   PortSource::kSimulatedConverter,
                   "",
                   {},
                   "/dev/parport0 cannot read its data lines (no PS/2 bidirectional mode)"},
        ChoiceCase{"ExplicitBaseRefused",
                   "0xdc00",
                   TwoDevicesFirstRefused, // a device would open, but was not asked for
                   {"direct 0xdc00/0xd882"},
                   PortSource::kSimulatedConverter,
                   "",
                   {},
                   "port 0xdc00 (direct I/O): the system refused access to the port's registers "
                   "(Operation not permitted); run Zephtora as root or give it the port "
                   "capability: sudo setcap cap_sys_rawio+ep zephtora"},
        ChoiceCase{"ExplicitBaseWithItsHighAddress",
                   "0xdc00",
                   CardGranted,
                   {"direct 0xdc00/0xd882"},
                   PortSource::kDirectIo,
                   "0xdc00",
                   {},
                   ""},
        ChoiceCase{"ExplicitBaseTheKernelDoesNotKnow",
                   "0x278",
                   [](FakePortSystem& system) { system.directErrors[0x278] = 0; },
                   {"direct 0x278/0x67a"},
                   PortSource::kDirectIo,
                   "0x278",
                   {},
                   ""},
        ChoiceCase{"ExplicitSimulatedTouchesNoPort",
                   "simulate",
                   MotherboardPortGranted,
                   {"simulated"},
                   PortSource::kSimulatedConverter,
                   "simulate",
                   {},
                   ""}),
    [](const testing::TestParamInfo<ChoiceCase>& param) { return std::string(param.param.name); });

class GrantTest : public testing::Test {
  protected:
    void TearDown() override {
        // The live source goes back to one that needs no fake.
        GrantPortAccess(SourceRequest::Simulated());
        SetPortBackend(m_previous);
    }
    platform::PortBackend* m_previous = GetPortBackend();
    FakePortSystem m_system;
};

TEST_F(GrantTest, ANewSourceReplacesTheLiveOneWhichIsClosedAfterwards) {
    MotherboardPortGranted(m_system);
    const PortAccessReport first = GrantPortAccess(SourceRequest::DirectIo(0x378), m_system);
    ASSERT_FALSE(first.Failed());
    auto* firstBackend = dynamic_cast<TaggedPort*>(GetPortBackend());
    ASSERT_NE(firstBackend, nullptr);
    EXPECT_EQ(firstBackend->Tag(), "direct 0x378/0x77a");
    EXPECT_EQ(LivePortSource().live, SourceRequest::DirectIo(0x378));

    m_system.log.clear();
    const PortAccessReport second =
        GrantPortAccess(SourceRequest::Device("/dev/parport0"), m_system);
    EXPECT_EQ(second.source, PortSource::kPpdev);
    EXPECT_EQ(m_system.log,
              (std::vector<std::string>{"open /dev/parport0", "closed direct 0x378/0x77a"}));
    EXPECT_EQ(dynamic_cast<TaggedPort*>(GetPortBackend())->Tag(), "/dev/parport0");
    EXPECT_EQ(LivePortSource().description, "/dev/parport0");
}

TEST_F(GrantTest, ARefusedRequestLeavesTheLiveSourceAsItWas) {
    MotherboardPortGranted(m_system);
    GrantPortAccess(SourceRequest::DirectIo(0x378), m_system);
    platform::PortBackend* live = GetPortBackend();
    m_system.log.clear();
    const PortAccessReport refused =
        GrantPortAccess(SourceRequest::Device("/dev/parport9"), m_system);
    EXPECT_TRUE(refused.Failed());
    EXPECT_EQ(GetPortBackend(), live);
    EXPECT_EQ(LivePortSource().live, SourceRequest::DirectIo(0x378));
    EXPECT_EQ(m_system.log, (std::vector<std::string>{"open /dev/parport9"}));
}

TEST(ListSourceOptions, OffersTheSimulatedConverterAndEveryPortWithItsReason) {
    FakePortSystem system;
    system.directError = EPERM;
    system.directErrors[0xDC00] = 0;
    system.parports = {Parport("parport0", 0x378, std::nullopt, "/dev/parport0"),
                       Parport("parport1", 0xDC00, 0xD880, "/dev/parport1"),
                       Parport("parport2", std::nullopt, std::nullopt, "/dev/parport2")};
    system.AddDevice("/dev/parport0", EACCES);
    system.AddDevice("/dev/parport1", 0, /*tristate=*/false);
    system.AddDevice("/dev/parport2");

    const auto options = ListSourceOptions(system, SourceRequest::Device("/dev/parport2"));
    std::vector<std::pair<std::string, std::string>> lines;
    for (const SourceOption& option : options)
        lines.emplace_back(option.description, option.unusable);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"simulated converter (1 kHz calibrator)", ""},
        {"LPT1 0x378 (direct I/O)", "the system refused access (Operation not permitted)"},
        {"port 0xdc00 (direct I/O)", ""},
        {"/dev/parport0",
         "/dev/parport0: permission denied (the user must be a member of the group lp)"},
        {"/dev/parport1", "/dev/parport1 cannot read its data lines (no PS/2 bidirectional mode)"},
        {"/dev/parport2", ""}};
    EXPECT_EQ(lines, expected);
    // The live device is not opened again; none is claimed.
    EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "probe /dev/parport2"), 0);
    EXPECT_EQ(std::count_if(system.log.begin(), system.log.end(),
                            [](const std::string& entry) { return entry.rfind("open", 0) == 0; }),
              0);
}

TEST(ListSourceOptions, KeepsALivePortTheSystemDoesNotList) {
    FakePortSystem system;
    const auto options = ListSourceOptions(system, SourceRequest::DirectIo(0x278));
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[1].request, SourceRequest::DirectIo(0x278));
    EXPECT_EQ(options[1].unusable, "");
}

} // namespace
