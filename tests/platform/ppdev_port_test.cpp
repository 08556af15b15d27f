#include "platform/lpt1_registers.h"
#include "platform/ppdev_port.h"
#include "support/fake_ppdev.h"

#include <cerrno>
#include <gtest/gtest.h>

using platform::PpdevRequest;

namespace {

class PpdevPortTest : public testing::Test {
  protected:
    std::unique_ptr<platform::PortBackend> Open() {
        platform::PpdevOpenResult result =
            platform::OpenPpdevPort("/dev/parport0", FakeIo(m_device));
        EXPECT_EQ(result.refusal, "");
        m_device->calls.clear();
        return std::move(result.port);
    }

    std::shared_ptr<FakePpdevDevice> m_device = std::make_shared<FakePpdevDevice>();
};

TEST_F(PpdevPortTest, TakesThePortExclusivelyChecksItsModesAndGivesItBackWhenDestroyed) {
    platform::PpdevOpenResult result = platform::OpenPpdevPort("/dev/parport1", FakeIo(m_device));
    ASSERT_NE(result.port, nullptr);
    EXPECT_EQ(m_device->openedPath, "/dev/parport1");
    EXPECT_TRUE(m_device->open);
    const std::vector<PpdevCall> opening = {{PpdevRequest::kExclusive, 0},
                                            {PpdevRequest::kClaim, 0},
                                            {PpdevRequest::kGetModes, m_device->modes}};
    EXPECT_EQ(m_device->calls, opening);
    m_device->calls.clear();
    result.port.reset();
    EXPECT_EQ(m_device->calls, (std::vector<PpdevCall>{{PpdevRequest::kRelease, 0}}));
    EXPECT_FALSE(m_device->open);
}

TEST_F(PpdevPortTest, ControlWritesSwitchTheDirectionOnlyWhenBit5Changes) {
    auto port = Open();
    port->Out(platform::kLpt1Control, 0x00); // already output: lines only
    port->Out(platform::kLpt1Control, 0xFF); // to input: one direction request
    port->Out(platform::kLpt1Control, 0xFE); // strobe only
    port->Out(platform::kLpt1Control, 0xFF); // strobe only
    port->Out(platform::kLpt1Control, 0x04); // back to output
    const std::vector<PpdevCall> expected = {
        {PpdevRequest::kWriteControl, 0x00}, {PpdevRequest::kDataDir, 1},
        {PpdevRequest::kWriteControl, 0x0F}, {PpdevRequest::kWriteControl, 0x0E},
        {PpdevRequest::kWriteControl, 0x0F}, {PpdevRequest::kDataDir, 0},
        {PpdevRequest::kWriteControl, 0x04}};
    EXPECT_EQ(m_device->calls, expected);
}

TEST_F(PpdevPortTest, ReadsMapOntoTheirRequestsAndTheEcrIsNotReached) {
    m_device->reads[PpdevRequest::kReadData] = 0x5A;
    m_device->reads[PpdevRequest::kReadStatus] = 0x47;
    m_device->reads[PpdevRequest::kReadControl] = 0x0B; // ppdev answers bits 0..3 only
    auto port = Open();
    port->Out(platform::kLpt1Control, 0xF4);
    m_device->calls.clear();
    EXPECT_EQ(port->In(platform::kLpt1Data), 0x5A);
    EXPECT_EQ(port->In(platform::kLpt1Status), 0x47);
    // The rest of the control register is what was written, direction included.
    EXPECT_EQ(port->In(platform::kLpt1Control), 0xFB);
    EXPECT_EQ(port->In(platform::kLpt1Ecr), platform::kPpdevEcrValue);
    port->Out(platform::kLpt1Ecr, 0x20);
    port->Out(platform::kLpt1Data, 0x81);
    const std::vector<PpdevCall> expected = {{PpdevRequest::kReadData, 0x5A},
                                             {PpdevRequest::kReadStatus, 0x47},
                                             {PpdevRequest::kReadControl, 0x0B},
                                             {PpdevRequest::kWriteData, 0x81}};
    EXPECT_EQ(m_device->calls, expected);
    EXPECT_EQ(platform::kPpdevEcrValue >> 5, 1); // PS/2 mode
}

struct RefusalCase {
    const char* name;
    int openError;
    PpdevRequest failingRequest;
    int requestError;
    unsigned modes;
    const char* message;
};

class PpdevRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(PpdevRefusal, NamesTheDeviceAndTheReasonAndLeavesItClosed) {
    const RefusalCase& c = GetParam();
    auto device = std::make_shared<FakePpdevDevice>();
    device->openError = c.openError;
    if (c.requestError)
        device->errors[c.failingRequest] = c.requestError;
    device->modes = c.modes;
    const platform::PpdevOpenResult result =
        platform::OpenPpdevPort("/dev/parport0", FakeIo(device));
    EXPECT_EQ(result.port, nullptr);
    EXPECT_EQ(result.refusal, c.message);
    EXPECT_FALSE(device->open);
    // The probe of the choice list finds the same reason without claiming.
    auto probed = std::make_shared<FakePpdevDevice>(*device);
    probed->calls.clear();
    const std::string probe = platform::ProbePpdevPort("/dev/parport0", FakeIo(probed));
    if (c.failingRequest == PpdevRequest::kExclusive && c.requestError)
        EXPECT_EQ(probe, ""); // only a claim finds a port in use
    else
        EXPECT_EQ(probe, c.message);
    for (const PpdevCall& call : probed->calls)
        EXPECT_NE(call.request, PpdevRequest::kClaim);
    EXPECT_FALSE(probed->open);
}

constexpr unsigned kAllModes = platform::kPpdevModeTristate | 1u;

INSTANTIATE_TEST_SUITE_P(
    Table, PpdevRefusal,
    testing::Values(
        RefusalCase{"NoDevice", ENOENT, PpdevRequest::kClaim, 0, kAllModes,
                    "/dev/parport0 does not exist (is the module ppdev loaded?)"},
        RefusalCase{"PermissionDenied", EACCES, PpdevRequest::kClaim, 0, kAllModes,
                    "/dev/parport0: permission denied (the user must be a member of the group "
                    "lp)"},
        RefusalCase{"NoTristateMode", 0, PpdevRequest::kClaim, 0, 1u,
                    "/dev/parport0 cannot read its data lines (no PS/2 bidirectional mode)"},
        RefusalCase{"InUse", 0, PpdevRequest::kExclusive, EBUSY, kAllModes,
                    "/dev/parport0 is in use by another program"}),
    [](const testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

TEST(PpdevProbe, AUsablePortHasNoReason) {
    auto device = std::make_shared<FakePpdevDevice>();
    EXPECT_EQ(platform::ProbePpdevPort("/dev/parport2", FakeIo(device)), "");
    EXPECT_FALSE(device->open);
}

} // namespace
