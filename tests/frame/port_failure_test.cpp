// A port that fails during a sweep: the scope holds and says once what
// happened; the sweep is not shown.

#include "frame/frame_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <mutex>
#include <string>
#include <utility>

namespace {

// The recording port, with a failure reported by the accesses of the next
// sweep (the first TakeFailure after it is armed).
class FailingPort final : public platform::PortBackend {
  public:
    explicit FailingPort(platform::PortBackend& inner) : m_inner(inner) {}
    uint8_t In(uint16_t address) override { return m_inner.In(address); }
    void Out(uint16_t address, uint8_t value) override { m_inner.Out(address, value); }
    std::string TakeFailure() override {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_failure, {});
    }
    void Fail(std::string what) {
        std::lock_guard lock(m_mutex);
        m_failure = std::move(what);
    }

  private:
    platform::PortBackend& m_inner;
    std::mutex m_mutex;
    std::string m_failure;
};

class PortFailureTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // The demo runs (no sweep) until the test asks for one.
        m_frame->SetPortAccessStep([this] {
            SetPortBackend(&m_failing);
            return LiveSource{true, "/dev/parport0", ""};
        });
        Start();
    }

    // Lets the capture thread's events arrive until the box is there.
    void WaitForBoxes(std::size_t count) {
        const QDeadlineTimer deadline(30000);
        while (m_boxes.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    FailingPort m_failing{m_port};
};

constexpr const char* kWhat = "/dev/parport0: PPRDATA failed (No such device)";

TEST_F(PortFailureTest, AFailedSweepHoldsTheScopeAndIsNotShown) {
    const uint64_t shown = m_doc->m_Samples.Lock().generation();
    m_failing.Fail(kWhat);
    m_frame->OnOneRecord();
    WaitForBoxes(1);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text,
              std::string("Sampling stopped: ") + kWhat +
                  "\n\nThe scope holds. Check the port (cable, card, driver), then press Run, or "
                  "choose another source with Tools > Signal source...");
    EXPECT_EQ(m_boxes[0].type, platform::kMbIconExclamation);
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);
    EXPECT_FALSE(m_frame->Timer().isActive());
    EXPECT_EQ(m_doc->m_Samples.Lock().generation(), shown);
    EXPECT_EQ(m_frame->PortFailure(), kWhat); // a run without a window reports it
}

TEST_F(PortFailureTest, SaysItOnceUntilTheNextRun) {
    m_frame->PostPortFailure(kWhat);
    m_frame->PostPortFailure(kWhat); // a request that was pending fails too
    QCoreApplication::sendPostedEvents(m_frame.get());
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);

    m_frame->OnRun();
    EXPECT_EQ(m_frame->PortFailure(), "");
    m_frame->PostPortFailure(kWhat);
    QCoreApplication::sendPostedEvents(m_frame.get());
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);
}

} // namespace
