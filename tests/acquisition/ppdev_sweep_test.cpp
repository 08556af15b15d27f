// The converter protocol through the ppdev backend: the same register
// accesses, each reaching the device as its ioctl.

#include "acquisition/port.h"
#include "acquisition/roll.h"
#include "acquisition/sweep.h"
#include "capture_fixture.h"
#include "support/fake_ppdev.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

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

// A port that stops answering during a sweep (card unplugged, driver gone):
// the sweep ends at the next check, nothing of it is published, and the
// failure is reported once, naming the port and the error.
class PpdevSweepFailure : public CaptureTest {
  protected:
    void SetUp() override {
        platform::PpdevOpenResult opened =
            platform::OpenPpdevPort("/dev/parport0", FakeIo(m_device));
        ASSERT_NE(opened.port, nullptr);
        m_ppdev = std::move(opened.port);
        SetPortBackend(m_ppdev.get());
    }
    std::size_t DataReads() const {
        return static_cast<std::size_t>(std::count_if(
            m_device->calls.begin(), m_device->calls.end(),
            [](const PpdevCall& call) { return call.request == PpdevRequest::kReadData; }));
    }

    std::shared_ptr<FakePpdevDevice> m_device = std::make_shared<FakePpdevDevice>();
    std::unique_ptr<platform::PortBackend> m_ppdev;
};

TEST_F(PpdevSweepFailure, EndsTheSweepPublishesNothingAndSaysWhatHappened) {
    FreeRunning(1000000, 1);
    m_device->errors[PpdevRequest::kReadData] = ENODEV;
    EXPECT_EQ(RunSweep(m_doc), SweepEnd::kPortFailed);
    EXPECT_EQ(m_counter.Failures(),
              (std::vector<std::string>{"/dev/parport0: PPRDATA failed (No such device)"}));
    EXPECT_EQ(m_counter.Count(), 0); // no sweep-done
    EXPECT_EQ(m_doc.m_Samples.Lock().generation(), 0u);
    EXPECT_LE(DataReads(), IterationsPerStopCheck(3)); // one chunk, not a million reads
    EXPECT_EQ(platform::WaitForSingleObject(m_doc.m_hIdleEvent, 0), platform::kWaitObject0);

    // The port answers again: the next request sweeps as ever.
    m_device->errors.clear();
    FreeRunning(10, 1);
    EXPECT_EQ(RunSweep(m_doc), SweepEnd::kCompleted);
    EXPECT_EQ(m_counter.Count(), 1);
    EXPECT_EQ(m_counter.Failures().size(), 1u);
    EXPECT_EQ(m_doc.m_Samples.Lock().generation(), 1u);
}

TEST_F(PpdevSweepFailure, AFailureInTheLastChunkStillWithholdsTheSweep) {
    FreeRunning(5, 1);
    m_device->errors[PpdevRequest::kWriteControl] = EIO;
    EXPECT_EQ(RunSweep(m_doc), SweepEnd::kPortFailed);
    EXPECT_EQ(m_counter.Failures(),
              (std::vector<std::string>{"/dev/parport0: PPWCONTROL failed (Input/output error)"}));
    EXPECT_EQ(m_doc.m_Samples.Lock().generation(), 0u);
}

// The roll asks the port as a sweep does: the card goes after 3000 reads,
// the roll ends there with every sample read before it and says why, and
// the sweep after it (the card back) is not blamed for the roll's failure.
TEST_F(PpdevSweepFailure, ARollEndsOnTheFailureAndTheNextSweepIsNotBlamed) {
    m_device->reads[PpdevRequest::kReadData] = 0x5A;
    m_device->readsBeforeGone = 3000;
    std::vector<uint8_t> sunk;
    RollCapture::Callbacks callbacks;
    callbacks.sink = [&sunk](std::span<const uint8_t> block) {
        sunk.insert(sunk.end(), block.begin(), block.end());
        return true;
    };
    {
        RollCapture roll(
            m_doc,
            std::make_shared<platform::VirtualPacer>(std::make_shared<platform::VirtualBusClock>()),
            {1000, 1, 10'000}, std::move(callbacks));
        while (roll.End() == RollEnd::kRunning)
            std::this_thread::yield();
        roll.Stop();
        EXPECT_EQ(roll.End(), RollEnd::kPortFailed);
        EXPECT_EQ(roll.PortFailure(), "/dev/parport0: PPRDATA failed (No such device)");
        EXPECT_EQ(roll.Samples(), 3000u);
    }
    EXPECT_EQ(sunk, std::vector<uint8_t>(3000, 0x5A));

    m_device->gone = false;
    m_device->readsBeforeGone = -1;
    FreeRunning(10, 1);
    EXPECT_EQ(RunSweep(m_doc), SweepEnd::kCompleted);
    EXPECT_TRUE(m_counter.Failures().empty());
    EXPECT_EQ(m_counter.Count(), 1);
}

TEST_F(PpdevSweepFailure, AStopSeenWithAFailureStillEndsTheThread) {
    FreeRunning(1000000, 1);
    m_device->errors[PpdevRequest::kReadData] = ENODEV;
    platform::SetEvent(m_doc.m_hStopEvent);
    EXPECT_EQ(RunSweep(m_doc), SweepEnd::kStopped);
}

} // namespace
