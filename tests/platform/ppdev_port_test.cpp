/*
 * Checks the ppdev port backend against a fake device that logs each request with its value and
 * can be told to fail. The fixture opens a usable port and hands over an empty log, so a test can
 * compare the whole request sequence with what its register accesses should cause. The table of
 * refusals puts a fresh device in one bad state per case, then expects the same message from
 * opening and from probing. The last test talks to the fake itself, to show why exclusive access
 * must be asked for before the claim.
 */
#include "platform/lpt1_registers.h"
#include "platform/ppdev_port.h"
#include "support/fake_ppdev.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

using platform::PpdevRequest;

namespace {

class PpdevPortTest : public testing::Test {
  protected:
    // Forgets the requests made while opening, so the lists expected by the tests begin with their
    // own first access.
    std::unique_ptr<platform::PortBackend> Open() {
        platform::PpdevOpenResult result =
            platform::OpenPpdevPort("/dev/parport0", FakeIo(m_device));
        EXPECT_EQ(result.refusal, "");
        m_device->calls.clear();
        return std::move(result.port);
    }

    // Shared with the port's I/O object, so that a test can set answers and faults after opening
    // and still read the log once the port is destroyed.
    std::shared_ptr<FakePpdevDevice> m_device = std::make_shared<FakePpdevDevice>();
};

TEST_F(PpdevPortTest, TakesThePortExclusivelyChecksItsModesAndGivesItBackWhenDestroyed) {
    platform::PpdevOpenResult result = platform::OpenPpdevPort("/dev/parport1", FakeIo(m_device));
    ASSERT_NE(result.port, nullptr);
    EXPECT_EQ(m_device->openedPath, "/dev/parport1");
    EXPECT_TRUE(m_device->open);
    // Order matters: the fake refuses the exclusive request with EINVAL once the port is claimed.
    // The value logged for a reading request is the device's answer, here its modes.
    const std::vector<PpdevCall> opening = {{PpdevRequest::kExclusive, 0},
                                            {PpdevRequest::kClaim, 0},
                                            {PpdevRequest::kGetModes, m_device->modes}};
    EXPECT_EQ(m_device->calls, opening);
    m_device->calls.clear();
    // Destroying the port must both release the claim and close the device; nothing else in the
    // test does either.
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
    // 0xFF sets bit 5, so the direction request goes out first and the low four bits, 0x0F,
    // follow. 0xFE leaves bit 5 set and sends 0x0E alone. 0x04 clears it, which gives direction 0
    // and then 0x04.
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
    auto port = Open();
    port->Out(platform::kLpt1Control, 0xFB); // input, lines 1011
    // Drops the direction and control requests of the write above, which only set the scene.
    m_device->calls.clear();
    EXPECT_EQ(port->In(platform::kLpt1Data), 0x5A);
    EXPECT_EQ(port->In(platform::kLpt1Status), 0x47);
    // ppdev answers the four lines; the rest is what was written, direction included.
    EXPECT_EQ(port->In(platform::kLpt1Control), 0xFB);
    // The ECR read is answered with a constant and the write below is dropped, so neither appears
    // in the log.
    EXPECT_EQ(port->In(platform::kLpt1Ecr), platform::kPpdevEcrValue);
    port->Out(platform::kLpt1Ecr, 0x20);
    port->Out(platform::kLpt1Data, 0x81);
    // Six accesses make four requests. The control read brings back only 0x0B; the upper bits 0xF0
    // come from the last value written, which gives 0xFB.
    const std::vector<PpdevCall> expected = {{PpdevRequest::kReadData, 0x5A},
                                             {PpdevRequest::kReadStatus, 0x47},
                                             {PpdevRequest::kReadControl, 0x0B},
                                             {PpdevRequest::kWriteData, 0x81}};
    EXPECT_EQ(m_device->calls, expected);
    EXPECT_EQ(platform::kPpdevEcrValue >> 5, 1); // PS/2 mode
    // An ECR access that reaches no request does not count as a failure.
    EXPECT_EQ(port->TakeFailure(), "");
}

TEST_F(PpdevPortTest, AFailedRequestIsKeptForTheSweepWithThePortAndTheError) {
    auto port = Open();
    m_device->errors[PpdevRequest::kReadData] = ENODEV;
    m_device->errors[PpdevRequest::kWriteControl] = EIO;
    // The direction request for bit 5 succeeds; the control write after it fails with EIO and is
    // the failure kept. The ENODEV of the read that follows must not replace it.
    port->Out(platform::kLpt1Control, 0xFF);
    port->In(platform::kLpt1Data);
    // The first failure says what happened; the next call starts afresh.
    EXPECT_EQ(port->TakeFailure(), "/dev/parport0: PPWCONTROL failed (Input/output error)");
    EXPECT_EQ(port->TakeFailure(), "");
    // The fault is still set, so the same read fails again and is now the first failure since the
    // last one was taken.
    port->In(platform::kLpt1Data);
    EXPECT_EQ(port->TakeFailure(), "/dev/parport0: PPRDATA failed (No such device)");
}

// What the machine is like, and what the user is told.
struct RefusalCase {
    const char* name;
    // Puts the fresh device in the state under test before anything is opened.
    std::function<void(FakePpdevDevice&)> machine;
    const char* message;
};

class PpdevRefusal : public testing::TestWithParam<RefusalCase> {};

// A refusal may come after the device was opened or even claimed, so both must be undone on the
// way out. The probe is held to the same rule and the same text.
TEST_P(PpdevRefusal, NamesTheDeviceAndTheCauseAndLeavesItClosed) {
    const RefusalCase& c = GetParam();
    auto device = std::make_shared<FakePpdevDevice>();
    c.machine(*device);
    const platform::PpdevOpenResult result =
        platform::OpenPpdevPort("/dev/parport0", FakeIo(device));
    EXPECT_EQ(result.port, nullptr);
    EXPECT_EQ(result.refusal, c.message);
    EXPECT_FALSE(device->open);
    EXPECT_FALSE(device->claimed);
    // The probe of the choice list goes the same way and finds the same cause.
    device->calls.clear();
    EXPECT_EQ(platform::ProbePpdevPort("/dev/parport0", FakeIo(device)), c.message);
    EXPECT_FALSE(device->open);
    EXPECT_FALSE(device->claimed);
}

// Shared by two cases, a registered driver and an exclusive holder, so the wording has to cover
// both.
const char* const kLpRegistered =
    "/dev/parport0 is registered by another driver, such as lp (the printer driver), or by "
    "another program: unload lp with sudo rmmod lp, and keep it from loading at start-up with a "
    "line \"blacklist lp\" in a file in /etc/modprobe.d/ and no line lp in /etc/modules";

// The rows follow the opening: errors of the open call, then the exclusive registration, the claim
// and the modes. In the last row the claim has already succeeded when the modes turn out unfit, so
// it also proves that the claim is given back.
INSTANTIATE_TEST_SUITE_P(
    Table, PpdevRefusal,
    testing::Values(
        RefusalCase{"NoDeviceFile", [](FakePpdevDevice& d) { d.openError = ENOENT; },
                    "/dev/parport0 does not exist (are the modules parport_pc and ppdev loaded? "
                    "sudo modprobe -a parport_pc ppdev)"},
        RefusalCase{"NoDriverBehindTheFile", [](FakePpdevDevice& d) { d.openError = ENXIO; },
                    "/dev/parport0 has no driver behind it (is the module ppdev loaded? sudo "
                    "modprobe -a parport_pc ppdev)"},
        RefusalCase{"NotInGroupLp", [](FakePpdevDevice& d) { d.openError = EACCES; },
                    "/dev/parport0: permission denied (the user must be a member of the group "
                    "lp: sudo usermod -aG lp $USER, then log in again)"},
        RefusalCase{"LpRegisteredOnThePort",
                    [](FakePpdevDevice& d) { d.otherDeviceRegistered = true; }, kLpRegistered},
        RefusalCase{"AnotherProgramHoldsItExclusively",
                    [](FakePpdevDevice& d) { d.otherExclusive = true; }, kLpRegistered},
        RefusalCase{"ThePortIsGone", [](FakePpdevDevice& d) { d.portPresent = false; },
                    "/dev/parport0 has no port behind it any more (card removed, or parport_pc "
                    "unloaded?)"},
        RefusalCase{"ClaimedByAnotherProgram",
                    [](FakePpdevDevice& d) { d.errors[PpdevRequest::kClaim] = EBUSY; },
                    "/dev/parport0 is claimed by another program"},
        RefusalCase{"NoTristateMode", [](FakePpdevDevice& d) { d.modes = 1u; },
                    "/dev/parport0 cannot read its data lines (no PS/2 bidirectional mode)"}),
    [](const testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

TEST(PpdevProbe, ClaimsAndGivesBackAUsablePort) {
    auto device = std::make_shared<FakePpdevDevice>();
    // An empty string means that the port can be used.
    EXPECT_EQ(platform::ProbePpdevPort("/dev/parport2", FakeIo(device)), "");
    const std::vector<PpdevCall> expected = {{PpdevRequest::kExclusive, 0},
                                             {PpdevRequest::kClaim, 0},
                                             {PpdevRequest::kGetModes, device->modes},
                                             {PpdevRequest::kRelease, 0}};
    EXPECT_EQ(device->calls, expected);
    EXPECT_FALSE(device->open);
    EXPECT_FALSE(device->claimed);
}

// Shows what the exclusive request is for: the claim below succeeds although another driver is
// registered, so a port that skipped the request would not notice that driver.
TEST(PpdevProbe, WithoutExclusiveAccessLpWouldNotStopTheClaim) {
    // The fake follows the kernel: only the exclusive registration is refused.
    auto device = std::make_shared<FakePpdevDevice>();
    device->otherDeviceRegistered = true;
    // Uses the fake's requests directly, because the port would send the exclusive request first.
    FakePpdevIo io(device);
    ASSERT_EQ(io.Open("/dev/parport0"), 0);
    unsigned none = 0;
    EXPECT_EQ(io.Ioctl(PpdevRequest::kReadData, none), EINVAL); // not claimed yet
    EXPECT_EQ(io.Ioctl(PpdevRequest::kClaim, none), 0);
    EXPECT_EQ(io.Ioctl(PpdevRequest::kExclusive, none), EINVAL); // too late
    EXPECT_EQ(io.Ioctl(PpdevRequest::kClaim, none), EINVAL);     // already claimed
}

} // namespace
