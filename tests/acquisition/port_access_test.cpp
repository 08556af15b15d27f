/*
 * Checks how a request for a port source is parsed, opened, made live and listed, with
 * FakePortSystem playing the machine. A case fills in the fake's ports, devices and errors, makes
 * the call, then compares the report and often the fake's log, so that what was touched on the way
 * is fixed as well as the result. OpenPortSource only returns a backend, whereas GrantPortAccess
 * replaces the process-wide one, so the grant cases share a fixture that puts it back.
 */
#include "acquisition/port_access.h"

#include "acquisition/port.h"
#include "support/fake_port_system.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using Kind = SourceRequest::Kind;

// One text and the request it must parse to; nullopt marks a text that must be refused.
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
        // A refusal has to quote the rejected text and also show a name that would be accepted.
        EXPECT_NE(why.find(GetParam().text), std::string::npos) << why;
        EXPECT_NE(why.find("/dev/parport0"), std::string::npos) << why;
    }
}

// 0xfbfd is the highest base accepted: its ECR at base + 0x402 is exactly 0xffff, while 0xfbfe
// would put it at 0x10000. A base needs its 0x or 0X prefix, so a bare 378 is refused, and so are
// zero, a prefix without digits and a stray letter as in 0x37g.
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
        // The profile keeps a source as this text, so a request that read back as something else
        // would select another source.
        EXPECT_EQ(ParseSourceText(SourceText(request)), request) << SourceText(request);
    }
    EXPECT_EQ(SourceText(SourceRequest::DirectIo(0xDC00)), "0xdc00");
    EXPECT_FALSE(ParseSourceText("nonsense"));
}

TEST(SourceDescription, NamesTheLiveSourceExactly) {
    // 0x378 goes by its LPT1 name, while 0xdc00, and 0x278 in the lists further down, are called
    // "port" with the address in lower-case hex.
    EXPECT_EQ(SourceDescription(SourceRequest::DirectIo(0x378)), "LPT1 0x378 (direct I/O)");
    EXPECT_EQ(SourceDescription(SourceRequest::DirectIo(0xDC00)), "port 0xdc00 (direct I/O)");
    EXPECT_EQ(SourceDescription(SourceRequest::Device("/dev/parport0")), "/dev/parport0");
    EXPECT_EQ(SourceDescription(SourceRequest::Simulated()),
              "simulated converter (1 kHz calibrator)");
}

// One row of the choice table: a machine, a request and what opening it must report. In a row with
// a failure text the test ends after the log and that text, so source and live are not compared
// there.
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
    // value() throws if a row's text does not parse, which fails the row instead of opening some
    // other source.
    const OpenedPort opened = OpenPortSource(ParseSourceText(c.request).value(), system);
    // The whole log is compared, so an extra, missing or misplaced attempt fails the row. The
    // opened backend is still alive at this point, so a "closed" entry belongs to a port map given
    // up on the way, not to the one that won.
    EXPECT_EQ(system.log, c.tried);
    EXPECT_EQ(opened.report.failure, c.failure);
    // An explicit request that cannot be met must give no backend at all, not even the simulated
    // converter, so nothing is left to compare.
    if (*c.failure) {
        EXPECT_EQ(opened.backend, nullptr);
        return;
    }
    ASSERT_NE(opened.backend, nullptr);
    EXPECT_EQ(opened.report.source, c.source);
    // The row holds the live source in the profile's text form; parsing it gives the request to
    // expect, and the expected description is derived from that request.
    const SourceRequest live = ParseSourceText(c.live).value();
    EXPECT_EQ(opened.report.live, live);
    EXPECT_EQ(opened.report.description, SourceDescription(live));
    // No mentions means the refusal must be empty, even if an earlier candidate was turned down.
    // With lp on the device, for example, direct I/O at 0x378 succeeds and the failed open is not
    // reported.
    if (c.refusalMentions.empty()) {
        EXPECT_EQ(opened.report.refusal, "");
    }
    for (const char* text : c.refusalMentions)
        EXPECT_NE(opened.report.refusal.find(text), std::string::npos) << opened.report.refusal;
}

void NoPort(FakePortSystem& system) {
    // With no port listed, the automatic order has no base to try, so this error is not met and
    // the log holds only "simulated".
    system.directError = ENOSYS;
}

// Root on a machine whose kernel knows its motherboard port: ppdev and direct
// I/O would both work.
void MotherboardPortGranted(FakePortSystem& system) {
    // An error of 0 means granted. directError applies to the bases that have no entry of their
    // own in directErrors.
    system.directError = 0;
    // The arguments are the name, the base, the high base and the device path. The ECR lies 2
    // above the high base: 0x778 + 2 = 0x77a, the second number in the log's "direct 0x378/0x77a".
    system.parports = {Parport("parport0", 0x378, 0x778, "/dev/parport0")};
    system.AddDevice("/dev/parport0");
}

// Root, the kernel lists the port, but lp holds it: ppdev is refused at the
// claim, direct I/O at the listed base works.
void LpHoldsTheListedPort(FakePortSystem& system) {
    MotherboardPortGranted(system);
    // Has to follow the call above, which adds the device that this line dereferences.
    system.devices["/dev/parport0"]->otherDeviceRegistered = true;
}

// Only a PCIe card, its driver loaded; 0x378 is empty I/O space that root
// would be granted.
void PcieCardOnly(FakePortSystem& system) {
    system.directError = 0;
    // Access to an empty base is granted, but a byte written there does not read back. The
    // automatic order stays away from 0x378 because the kernel does not list it; the row that
    // names 0x378 explicitly does try it and must fail.
    system.emptyBases = {0x378};
    system.parports = {Parport("parport0", 0xDC00, 0xD880, "/dev/parport0")};
    system.AddDevice("/dev/parport0");
}

// The kernel lists a base (ppdev not loaded) where nothing answers.
void ListedBaseButNoPort(FakePortSystem& system) {
    system.directError = 0;
    system.emptyBases = {0x378};
    // The empty device path leaves direct I/O as the only way in. With no high base listed, the
    // ECR of this legacy base is looked for at 0x378 + 0x402 = 0x77a, hence the "direct
    // 0x378/0x77a" that is opened and closed again before the simulated converter.
    system.parports = {Parport("parport0", 0x378, std::nullopt, "")};
}

void TwoDevicesFirstRefused(FakePortSystem& system) {
    // Matters only to the row that names 0xdc00. The automatic order tries the devices before any
    // base, so it moves from /dev/parport0 straight to /dev/parport1, which opens, and asks for no
    // direct I/O.
    system.directError = EPERM;
    system.parports = {Parport("parport0", 0x378, std::nullopt, "/dev/parport0"),
                       Parport("parport1", 0xDC00, 0xD880, "/dev/parport1")};
    system.AddDevice("/dev/parport0", EACCES);
    system.AddDevice("/dev/parport1");
}

void PortsButAllRefused(FakePortSystem& system) {
    system.directError = EPERM;
    // A range of zeros is how the kernel's I/O port list looks to a reader without privilege: the
    // name is there but the address is hidden. The 0x378 in the expected log comes from the
    // parports entry below.
    system.ioPorts = "  0000-0000 : parport0\n";
    system.parports = {Parport("parport0", 0x378, std::nullopt, "/dev/parport0")};
    // The 0 lets the open itself succeed; the device is then refused because it cannot turn its
    // data lines round for reading. The automatic hint therefore has two different causes to name,
    // this one and the EPERM of direct I/O.
    system.AddDevice("/dev/parport0", 0, /*tristate=*/false);
}

void CardGranted(FakePortSystem& system) {
    // Access is set for this one base. Its ECR follows from the listed high base, 0xD880 + 2 =
    // 0xd882, and not from base + 0x402, which would be 0xe002.
    system.directErrors[0xDC00] = 0;
    system.parports = {Parport("parport1", 0xDC00, 0xD880, "")};
}

// The name function at the end turns each row's name into part of the test's name, so names must
// be unique and made of letters, digits or underscores. In the 0x278 row the map with an ECR at
// 0x278 + 0x402 = 0x67a is closed again because no ECR answers there, yet the port itself stays
// usable and the request is met.
INSTANTIATE_TEST_SUITE_P(
    Table, SourceChoice,
    testing::Values(
        ChoiceCase{"AutomaticTakesTheDeviceBeforeDirectIo",
                   "",
                   MotherboardPortGranted,
                   {"open /dev/parport0"},
                   PortSource::kPpdev,
                   "/dev/parport0",
                   {},
                   ""},
        ChoiceCase{"AutomaticTakesTheCardsDeviceAndLeavesEmpty0x378Alone",
                   "",
                   PcieCardOnly,
                   {"open /dev/parport0"},
                   PortSource::kPpdev,
                   "/dev/parport0",
                   {},
                   ""},
        ChoiceCase{"AutomaticThenDirectIoAtTheListedBase",
                   "",
                   LpHoldsTheListedPort,
                   {"open /dev/parport0", "direct 0x378/0x77a"},
                   PortSource::kDirectIo,
                   "0x378",
                   {},
                   ""},
        ChoiceCase{"AutomaticThenTheNextDevice",
                   "",
                   TwoDevicesFirstRefused,
                   {"open /dev/parport0", "open /dev/parport1"},
                   PortSource::kPpdev,
                   "/dev/parport1",
                   {},
                   ""},
        ChoiceCase{"AutomaticSkipsAListedBaseWhereNoPortAnswers",
                   "",
                   ListedBaseButNoPort,
                   {"direct 0x378/0x77a", "closed direct 0x378/0x77a", "simulated"},
                   PortSource::kSimulatedConverter,
                   "simulate",
                   {"LPT1 0x378 (direct I/O): no port answers there"},
                   ""},
        ChoiceCase{
            "AutomaticEndsOnTheSimulatedConverterWithAHint",
            "",
            PortsButAllRefused,
            {"open /dev/parport0", "direct 0x378/0x77a", "simulated"},
            PortSource::kSimulatedConverter,
            "simulate",
            {"no PS/2 bidirectional mode", "Operation not permitted", "group lp", "parport_pc"},
            ""},
        ChoiceCase{"AutomaticWithoutAnyPortSaysNothingAndTouchesNoAddress",
                   "",
                   NoPort,
                   {"simulated"},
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
                   "/dev/parport7 does not exist (are the modules parport_pc and ppdev loaded? "
                   "sudo modprobe -a parport_pc ppdev)"},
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
                   "(Operation not permitted); direct I/O needs root, a ppdev device "
                   "(/dev/parportN, group lp) needs no privilege"},
        ChoiceCase{"ExplicitBaseWithItsHighAddress",
                   "0xdc00",
                   CardGranted,
                   {"direct 0xdc00/0xd882"},
                   PortSource::kDirectIo,
                   "0xdc00",
                   {},
                   ""},
        ChoiceCase{"ExplicitLegacyBaseIsProbedForItsEcr",
                   "0x278",
                   [](FakePortSystem& system) { system.directErrors[0x278] = 0; },
                   {"direct 0x278/0x67a", "closed direct 0x278/0x67a"},
                   PortSource::kDirectIo,
                   "0x278",
                   {},
                   ""},
        ChoiceCase{"ExplicitCardBaseTheKernelDoesNotKnowHasNoEcr",
                   "0xdc00",
                   [](FakePortSystem& system) { system.directErrors[0xDC00] = 0; },
                   {"direct 0xdc00/no ECR"},
                   PortSource::kDirectIo,
                   "0xdc00",
                   {},
                   ""},
        ChoiceCase{"ExplicitBaseWhereNoPortAnswers",
                   "0x378",
                   PcieCardOnly,
                   {"direct 0x378/0x77a", "closed direct 0x378/0x77a"},
                   PortSource::kSimulatedConverter,
                   "",
                   {},
                   "LPT1 0x378 (direct I/O): no port answers there (a byte written to its data "
                   "register does not read back)"},
        ChoiceCase{"ExplicitSimulatedTouchesNoPort",
                   "simulate",
                   MotherboardPortGranted,
                   {"simulated"},
                   PortSource::kSimulatedConverter,
                   "simulate",
                   {},
                   ""}),
    [](const testing::TestParamInfo<ChoiceCase>& param) { return std::string(param.param.name); });

// One row of the ECR table. The expected ECR and the backend's map state the same fact twice,
// because the report and the opened port must agree.
struct EcrCase {
    const char* name;
    uint16_t base;
    std::vector<platform::ParportInfo> listed; // what the kernel lists
    std::set<uint16_t> ecrBases;               // ports with an ECR at base + 0x402
    std::optional<uint16_t> ecr;               // the live port's ECR
    const char* backend;                       // the live backend's map
};

class DirectIoEcr : public testing::TestWithParam<EcrCase> {};

TEST_P(DirectIoEcr, IsTheKernelsOrOneFoundAtALegacyBaseAndNoneOtherwise) {
    const EcrCase& c = GetParam();
    FakePortSystem system;
    // Direct I/O is granted at each base, so the rows differ only in what the kernel lists and
    // where an ECR answers.
    system.directError = 0;
    system.parports = c.listed;
    system.ecrBases = c.ecrBases;
    const OpenedPort opened = OpenPortSource(SourceRequest::DirectIo(c.base), system);
    // Must be an ASSERT: a failed open has no backend, and the cast below would then be
    // dereferenced as a null pointer.
    ASSERT_FALSE(opened.report.Failed()) << opened.report.failure;
    EXPECT_EQ(opened.report.ecr, c.ecr);
    // The report could name an ECR that the port was not opened with; the tag tells which
    // registers the backend was really given.
    EXPECT_EQ(dynamic_cast<TaggedPort*>(opened.backend.get())->Tag(), c.backend);
}

// At the legacy bases an ECR is looked for at base + 0x402, so 0x378 gives 0x77a and 0x3bc gives
// 0x7be. The row of the card with a high address leaves ecrBases empty on purpose: 0xd882 must
// come from the kernel's 0xd880 alone, since a probe would find nothing there.
INSTANTIATE_TEST_SUITE_P(
    Table, DirectIoEcr,
    testing::Values(
        EcrCase{
            "Lpt1WithAnEcrTheKernelDoesNotList", 0x378, {}, {0x378}, 0x77A, "direct 0x378/0x77a"},
        EcrCase{"Lpt1WithoutEcr", 0x378, {}, {}, std::nullopt, "direct 0x378/no ECR"},
        EcrCase{"Lpt1ListedWithoutHighAddressButWithAnEcr",
                0x378,
                {Parport("parport0", 0x378, std::nullopt, "")},
                {0x378},
                0x77A,
                "direct 0x378/0x77a"},
        EcrCase{"ThirdLegacyBaseWithAnEcr", 0x3BC, {}, {0x3BC}, 0x7BE, "direct 0x3bc/0x7be"},
        EcrCase{"CardWithItsHighAddressIsNotProbed",
                0xDC00,
                {Parport("parport1", 0xDC00, 0xD880, "")},
                {},
                0xD882,
                "direct 0xdc00/0xd882"},
        // A card's base + 0x402 may be another device's: never looked at.
        EcrCase{"CardWithoutHighAddressHasNone",
                0xDC00,
                {},
                {0xDC00},
                std::nullopt,
                "direct 0xdc00/no ECR"}),
    [](const testing::TestParamInfo<EcrCase>& param) { return std::string(param.param.name); });

TEST(SourceChoiceAdvice, NamesNoCapabilityToSet) {
    FakePortSystem system;
    PortsButAllRefused(system);
    // An empty request takes the automatic order, whose hint gathers the refusals of the device
    // and of the base. The named base further down yields the explicit failure text instead, so
    // both kinds of message are searched.
    const OpenedPort opened = OpenPortSource({}, system);
    EXPECT_EQ(opened.report.refusal.find("setcap"), std::string::npos) << opened.report.refusal;
    EXPECT_EQ(opened.report.refusal.find("cap_"), std::string::npos) << opened.report.refusal;
    const OpenedPort named = OpenPortSource(SourceRequest::DirectIo(0x278), system);
    EXPECT_EQ(named.report.failure.find("cap_"), std::string::npos) << named.report.failure;
}

// These cases change the live source of the whole process, so each must undo it. TearDown runs
// while m_system still exists, and it has to: closing a fake port writes to that system's log.
class GrantTest : public testing::Test {
  protected:
    void TearDown() override {
        // The live source goes back to one that needs no fake.
        GrantPortAccess(SourceRequest::Simulated());
        // Comes after the grant, which installs a backend of its own; in the other order that one
        // would stay in place.
        SetPortBackend(m_previous);
    }
    // Read while the fixture is being built, before a case can grant anything.
    platform::PortBackend* m_previous = GetPortBackend();
    FakePortSystem m_system;
};

TEST_F(GrantTest, ANewSourceReplacesTheLiveOneWhichIsClosedAfterwards) {
    MotherboardPortGranted(m_system);
    const PortAccessReport first = GrantPortAccess(SourceRequest::DirectIo(0x378), m_system);
    ASSERT_FALSE(first.Failed());
    // Good only until the next grant, which closes this backend; the port is therefore fetched
    // anew after the second one.
    auto* firstBackend = dynamic_cast<TaggedPort*>(GetPortBackend());
    ASSERT_NE(firstBackend, nullptr);
    EXPECT_EQ(firstBackend->Tag(), "direct 0x378/0x77a");
    EXPECT_EQ(LivePortSource().live, SourceRequest::DirectIo(0x378));

    // Drops the entries of the first grant, so that the comparison below shows the change of
    // source alone.
    m_system.log.clear();
    const PortAccessReport second =
        GrantPortAccess(SourceRequest::Device("/dev/parport0"), m_system);
    EXPECT_EQ(second.source, PortSource::kPpdev);
    // The new source is opened before the old one is closed. That order is what lets a refused
    // request leave the old source running.
    EXPECT_EQ(m_system.log,
              (std::vector<std::string>{"open /dev/parport0", "closed direct 0x378/0x77a"}));
    EXPECT_EQ(dynamic_cast<TaggedPort*>(GetPortBackend())->Tag(), "/dev/parport0");
    EXPECT_EQ(LivePortSource().description, "/dev/parport0");
}

// The live port is not probed again: what its grant found is what the list says.
TEST_F(GrantTest, TheLivePortsEcrIsTheOneItsGrantFound) {
    m_system.directErrors[0x278] = 0;
    m_system.ecrBases = {0x278};
    const PortAccessReport granted = GrantPortAccess(SourceRequest::DirectIo(0x278), m_system);
    ASSERT_FALSE(granted.Failed());
    // The system lists no port, so this ECR was found by probing the legacy base: 0x278 + 0x402 =
    // 0x67a.
    EXPECT_EQ(granted.ecr, 0x67A);
    m_system.log.clear();
    const auto options = ListSourceOptions(m_system, SourceRequest::DirectIo(0x278));
    // The simulated converter, the live 0x278 and 0x378, which is shown even though the kernel
    // does not list it.
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(CandidateLine(options[1]), "0x278\tdirect I/O\tusable; ECR found at 0x67a");
    EXPECT_TRUE(m_system.log.empty());
}

TEST_F(GrantTest, ARefusedRequestLeavesTheLiveSourceAsItWas) {
    MotherboardPortGranted(m_system);
    GrantPortAccess(SourceRequest::DirectIo(0x378), m_system);
    platform::PortBackend* live = GetPortBackend();
    m_system.log.clear();
    const PortAccessReport refused =
        GrantPortAccess(SourceRequest::Device("/dev/parport9"), m_system);
    EXPECT_TRUE(refused.Failed());
    // The same pointer, not merely the same kind of source: the old backend was neither closed nor
    // opened again.
    EXPECT_EQ(GetPortBackend(), live);
    EXPECT_EQ(LivePortSource().live, SourceRequest::DirectIo(0x378));
    // A "closed" entry here would mean that the old port had been given up before the new one was
    // known to work.
    EXPECT_EQ(m_system.log, (std::vector<std::string>{"open /dev/parport9"}));
}

TEST(ListSourceOptions, ShowsEveryCandidateLookedAtWithItsState) {
    FakePortSystem system;
    // Refusal is the rule on this machine and the two entries below are the exceptions. 0xDC00
    // then proves usable, while 0xE000 is granted but has no port behind it.
    system.directError = EPERM;
    system.directErrors[0xDC00] = 0;
    system.directErrors[0xE000] = 0;
    system.emptyBases = {0xE000};
    // parport0 and parport4 have no known base, so they yield a device line and no direct I/O
    // line; parport3 has no device and yields only a direct I/O line. parport1 and parport2 yield
    // both, and each way in is judged separately.
    system.parports = {Parport("parport0", std::nullopt, std::nullopt, "/dev/parport0"),
                       Parport("parport1", 0xDC00, 0xD880, "/dev/parport1"),
                       Parport("parport2", 0xE000, std::nullopt, "/dev/parport2"),
                       Parport("parport3", 0x278, std::nullopt, ""),
                       Parport("parport4", std::nullopt, std::nullopt, "/dev/parport4")};
    system.AddDevice("/dev/parport0", EACCES);
    system.AddDevice("/dev/parport1", 0, /*tristate=*/false);
    system.AddDevice("/dev/parport2")->otherDeviceRegistered = true;
    system.AddDevice("/dev/parport4");

    const auto options = ListSourceOptions(system, SourceRequest::Device("/dev/parport4"));
    std::vector<std::string> lines;
    for (const SourceOption& option : options)
        lines.push_back(CandidateLine(option));
    // The order is fixed: the simulated converter, the devices, the listed bases as the kernel
    // gives them, and last 0x378 if it was not among them. Tabs separate the name, the kind and
    // the state. /dev/parport1 is unusable while its base 0xdc00 is usable, because the missing
    // mode rules out only the device.
    const std::vector<std::string> expected = {
        "simulate\tsimulated converter (1 kHz calibrator)\tusable",
        "/dev/parport0\tppdev\t/dev/parport0: permission denied (the user must be a member of "
        "the group lp: sudo usermod -aG lp $USER, then log in again)",
        "/dev/parport1\tppdev\t/dev/parport1 cannot read its data lines (no PS/2 bidirectional "
        "mode)",
        "/dev/parport2\tppdev\t/dev/parport2 is registered by another driver, such as lp (the "
        "printer driver), or by another program: unload lp with sudo rmmod lp, and keep it from "
        "loading at start-up with a line \"blacklist lp\" in a file in /etc/modprobe.d/ and no "
        "line lp in /etc/modules",
        "/dev/parport4\tppdev\tusable",
        "0xdc00\tdirect I/O\tusable; ECR found at 0xd882",
        "0xe000\tdirect I/O\tport 0xe000 (direct I/O): no port answers there (a byte written to "
        "its data register does not read back)",
        "0x278\tdirect I/O\tport 0x278 (direct I/O): the system refused access to the port's "
        "registers (Operation not permitted); direct I/O needs root, a ppdev device "
        "(/dev/parportN, group lp) needs no privilege",
        "0x378\tdirect I/O\tthe kernel lists no port at 0x378, so it is not tried (name 0x378 as "
        "another port to check it)"};
    EXPECT_EQ(lines, expected);
    // What the list calls usable was claimed and given back; the live one is not touched.
    EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "probe /dev/parport4"), 0);
    // This device is looked at once and turned down, so the next two checks cover the refusing
    // path: it too has to release and close the device, or other programs could not claim it.
    EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "probe /dev/parport1"), 1);
    EXPECT_FALSE(system.devices["/dev/parport1"]->open);
    EXPECT_FALSE(system.devices["/dev/parport1"]->claimed);
    EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "direct 0x378/0x77a"), 0);
}

TEST(ListSourceOptions, AUsableLegacyBaseSaysWhetherAnEcrWasFound) {
    // The same machine is listed without and with an ECR at 0x3bc, so the two texts differ for
    // that reason alone.
    for (const bool ecr : {false, true}) {
        FakePortSystem system;
        system.directError = 0;
        system.parports = {Parport("parport0", 0x378, std::nullopt, "/dev/parport0"),
                           Parport("parport1", 0x3BC, std::nullopt, "")};
        system.AddDevice("/dev/parport0");
        if (ecr)
            system.ecrBases = {0x3BC};
        const auto options = ListSourceOptions(system, SourceRequest::Device("/dev/parport0"));
        // The simulated converter, the device and the two listed bases. 0x378 is already among the
        // bases, so it is not added a second time.
        ASSERT_EQ(options.size(), 4u);
        // The live device and this base belong to the same parport entry, so the base is shown as
        // taken by the live source instead of being tried.
        EXPECT_EQ(CandidateLine(options[2]),
                  "0x378\tdirect I/O\tthe port of /dev/parport0, the live source");
        // The ECR is sought at 0x3bc + 0x402 = 0x7be. A port without one still counts as usable.
        EXPECT_EQ(CandidateLine(options[3]),
                  ecr ? "0x3bc\tdirect I/O\tusable; ECR found at 0x7be"
                      : "0x3bc\tdirect I/O\tusable; no ECR: the data direction is set by the "
                        "control register alone");
        // The live device's port is not touched by direct I/O.
        EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "direct 0x378/0x77a"), 0);
    }
}

TEST(ListSourceOptions, TheDeviceOfTheLiveDirectIoPortIsNotClaimed) {
    FakePortSystem system;
    system.directError = 0;
    // The shared base 0x378 is what ties this device to the live direct I/O port.
    system.parports = {Parport("parport0", 0x378, 0x778, "/dev/parport0")};
    system.AddDevice("/dev/parport0");
    const auto options = ListSourceOptions(system, SourceRequest::DirectIo(0x378));
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(CandidateLine(options[1]),
              "/dev/parport0\tppdev\tthe port of LPT1 0x378 (direct I/O), the live source");
    // The live port keeps its own line as usable, with the ECR at 0x778 + 2 = 0x77a; only the
    // other way to the same port is marked as taken.
    EXPECT_EQ(CandidateLine(options[2]), "0x378\tdirect I/O\tusable; ECR found at 0x77a");
    // No calls means the device was not even opened; claiming it would compete with the live
    // source for the same registers.
    EXPECT_TRUE(system.devices["/dev/parport0"]->calls.empty());
}

TEST(ListSourceOptions, KeepsALivePortTheSystemDoesNotList) {
    FakePortSystem system;
    const auto options = ListSourceOptions(system, SourceRequest::DirectIo(0x278));
    ASSERT_EQ(options.size(), 3u); // with 0x378, which is not tried
    // The live port takes the place after the simulated converter although the kernel lists no
    // port at all; without this entry the list could not show the source in use.
    EXPECT_EQ(options[1].request, SourceRequest::DirectIo(0x278));
    // An empty text marks the option as usable.
    EXPECT_EQ(options[1].unusable, "");
}

} // namespace
