// The converter protocol through the ppdev backend: the same register
// accesses, each reaching the device as its ioctl.

#include "acquisition/port.h"
#include "support/fake_ppdev.h"

#include <gtest/gtest.h>

namespace {

using platform::PpdevRequest;

class PpdevSweep : public testing::Test {
  protected:
    void SetUp() override {
        m_device->reads[PpdevRequest::kReadControl] = 0x0F;
        m_device->reads[PpdevRequest::kReadData] = 0x80;
        platform::PpdevOpenResult opened =
            platform::OpenPpdevPort("/dev/parport0", FakeIo(m_device));
        ASSERT_NE(opened.port, nullptr);
        m_port = std::move(opened.port);
        SetPortBackend(m_port.get());
        m_device->calls.clear();
    }
    void TearDown() override { SetPortBackend(m_previous); }

    std::shared_ptr<FakePpdevDevice> m_device = std::make_shared<FakePpdevDevice>();
    std::unique_ptr<platform::PortBackend> m_port;
    platform::PortBackend* m_previous = GetPortBackend();
};

TEST_F(PpdevSweep, StartUpSetUpAndConversionsAreTheirIoctlsInOrder) {
    EXPECT_TRUE(CheckBidirectional()); // a claimed tristate port reads back its direction
    SetBidirectionalMode();
    SettleStrobe(2);
    EXPECT_EQ(ConvertSample(2), 0x80);
    EXPECT_EQ(ConvertSample(0), 0x80);

    const std::vector<PpdevCall> expected = {
        // CheckBidirectional: two idle writes, the first one turns the data lines to input.
        {PpdevRequest::kDataDir, 1},
        {PpdevRequest::kWriteControl, 0x0F},
        {PpdevRequest::kWriteControl, 0x0F},
        {PpdevRequest::kReadControl, 0x0F},
        // SetBidirectionalMode: control 0x00 turns them back; the ECR is the kernel's.
        {PpdevRequest::kDataDir, 0},
        {PpdevRequest::kWriteControl, 0x00},
        // SettleStrobe(2): to input once, then the strobe alone.
        {PpdevRequest::kDataDir, 1},
        {PpdevRequest::kWriteControl, 0x0F},
        {PpdevRequest::kWriteControl, 0x0F},
        // ConvertSample(2)
        {PpdevRequest::kWriteControl, 0x0E},
        {PpdevRequest::kWriteControl, 0x0E},
        {PpdevRequest::kReadData, 0x80},
        {PpdevRequest::kWriteControl, 0x0F},
        // ConvertSample(0)
        {PpdevRequest::kReadData, 0x80},
        {PpdevRequest::kWriteControl, 0x0F},
    };
    EXPECT_EQ(m_device->calls, expected);
}

TEST_F(PpdevSweep, TheHardwareTriggerReadsTheStatusLines) {
    m_device->reads[PpdevRequest::kReadStatus] = kAckMask;
    EXPECT_EQ(PortIn(kStatusPort) & kAckMask, kAckMask);
    EXPECT_EQ(m_device->calls, (std::vector<PpdevCall>{{PpdevRequest::kReadStatus, kAckMask}}));
}

} // namespace
