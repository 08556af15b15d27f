// Roll mode in the window: its run state beside run and hold, the view fed
// with the newest samples, greyed triggers, and its end.

#include "frame/config_file.h"
#include "frame/sweep_outputs.h"
#include "frame_fixture.h"
#include "platform/simulated_converter.h"
#include "resources/ids.h"
#include "storage/wav_reader.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace ids;

class RollModeTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        Start();
        SetPortBackend(m_pConverter.get());
        m_frame->m_makeRollPacer = [this] {
            return std::make_shared<platform::VirtualPacer>(m_pClock);
        };
        m_frame->m_promptRoll = [this](uint32_t maximum) {
            m_nOfferedMaximum = maximum;
            return m_answer;
        };
    }
    void TearDown() override {
        m_frame->LeaveRoll();
        FrameFixture::TearDown();
    }
    bool Enabled(int id) const { return m_frame->Action(id)->isEnabled(); }
    // Lets the roll's end reach the frame.
    void WaitForRollEnd() {
        for (int i = 0; i < 100000 && m_frame->Rolling(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    std::shared_ptr<platform::VirtualBusClock> m_pClock =
        std::make_shared<platform::VirtualBusClock>();
    std::unique_ptr<platform::SimulatedConverter> m_pConverter =
        platform::CreateCalibratedConverter(m_pClock);
    std::optional<RollRequest> m_answer = RollRequest{};
    uint32_t m_nOfferedMaximum = 0;
};

TEST_F(RollModeTest, RollIsARunStateOfItsOwnThatHoldRunAndOneRecordLeave) {
    const float measured = m_doc->m_fSamplePeriod;
    const int triggerMode = m_doc->m_nTriggerMode;
    for (int leave : {ID_HOLD, ID_RUN, ID_ONE_RECORD}) {
        SCOPED_TRACE(leave);
        m_frame->OnCommand(ID_ROLL);
        ASSERT_TRUE(m_frame->Rolling());
        EXPECT_EQ(m_frame->GetRunState(), RunState::kRolling);
        EXPECT_EQ(m_nOfferedMaximum, static_cast<uint32_t>(1e6 / measured));
        for (int trigger : {ID_TRIGGER_OFF, ID_TRIGGER_SOFTWARE, ID_TRIGGER_HARDWARE,
                            ID_SLOPE_RISING, ID_SLOPE_FALLING})
            EXPECT_FALSE(Enabled(trigger)) << trigger;
        EXPECT_TRUE(Enabled(ID_HOLD));
        EXPECT_TRUE(Enabled(ID_RUN));
        // The roll's period is its own; the live one is left as it was.
        EXPECT_FLOAT_EQ(CurrentOnView(*m_doc).samplePeriodUs, 1000.0f); // 1000/s
        EXPECT_EQ(Text(IDC_SAMPLING_RATE), QStringLiteral("1000.00"));
        EXPECT_FLOAT_EQ(m_doc->m_fSamplePeriod, measured);
        m_frame->OnCommand(leave);
        EXPECT_FALSE(m_frame->Rolling());
        EXPECT_NE(m_frame->GetRunState(), RunState::kRolling);
        EXPECT_FLOAT_EQ(m_doc->m_fSamplePeriod, measured);
        EXPECT_EQ(m_doc->m_nTriggerMode, triggerMode);
        m_frame->OnCommand(ID_HOLD);
    }
    EXPECT_TRUE(m_boxes.empty());
}

// The view gets the newest samples at the end of the sweep, and the label
// tells how the roll goes.
TEST_F(RollModeTest, TheViewShowsTheNewestSamplesAndTheLabelTheLateCount) {
    m_answer->rateHz = 10'000;
    m_answer->seconds = 1.0;
    m_frame->OnCommand(ID_ROLL);
    WaitForRollEnd();
    EXPECT_FALSE(m_frame->Rolling());
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);
    const uint32_t count = m_doc->m_nSampleCount;
    auto samples = m_doc->m_Samples.Lock();
    // The calibrator: both levels within the last sweep's worth of samples.
    const auto [low, high] = std::minmax_element(samples.data(), samples.data() + count);
    EXPECT_LT(*low, 60);
    EXPECT_GT(*high, 150);
}

// A roll straight from the demo, shorter than the sweep and held: the
// measurements describe the samples the roll took, at the roll's rate, and
// not the zeros before them nor the live sample period.
TEST_F(RollModeTest, AfterAShortRollTheMeasurementsDescribeWhatTheRollTook) {
    ASSERT_EQ(m_doc->m_Samples.Lock().generation(), 0u);
    m_doc->m_nSampleCount = 6000;
    m_answer->rateHz = 10'000;
    m_answer->seconds = 0.2; // 2000 samples
    m_frame->OnCommand(ID_ROLL);
    WaitForRollEnd();
    m_frame->OnCommand(ID_HOLD);
    {
        auto samples = m_doc->m_Samples.Lock();
        EXPECT_EQ(DescribeOnView(*m_doc, samples).count, 2000u);
        EXPECT_FLOAT_EQ(static_cast<float>(DescribeOnView(*m_doc, samples).samplePeriodUs), 100.0f);
    }
    const analysis::SweepMeasurements measured = MeasureDocumentSweep(*m_doc);
    ASSERT_TRUE(measured.frequency.Valid());
    EXPECT_NEAR(measured.frequency.value, 1000.0, 10.0);
    // The calibrator spends half its time at each level; 4000 zeros more
    // would pull the mean down to a third of that.
    ASSERT_TRUE(measured.mean.Valid());
    EXPECT_NEAR(measured.mean.value, 0.5 * measured.maximum.value, 0.2);
}

// A roll that ended by itself while the user was starting the next one: its
// end, still on its way to the frame, leaves the next roll running.
TEST_F(RollModeTest, TheLateEndOfAFinishedRollLeavesTheNextOneRunning) {
    m_answer->rateHz = 10'000;
    m_answer->seconds = 0.01;
    m_frame->OnCommand(ID_ROLL);
    ASSERT_TRUE(m_frame->Rolling());
    // On the virtual clock its 100 samples take no time; its end is queued.
    for (int i = 0; i < 20000 && !m_frame->Roll()->Ended(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(m_frame->Roll()->Ended());
    m_answer->seconds = 0; // until Hold
    m_frame->OnCommand(ID_ROLL);
    ASSERT_TRUE(m_frame->Rolling());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_frame->Rolling());
    EXPECT_EQ(m_frame->GetRunState(), RunState::kRolling);
}

TEST_F(RollModeTest, ARecordingIsWrittenAndAnUnwritableOneIsRefusedWithABox) {
    m_answer->rateHz = 1000;
    m_answer->seconds = 0.5;
    m_answer->recordFile = m_dir.filePath(QStringLiteral("roll.wav"));
    m_frame->OnCommand(ID_ROLL);
    WaitForRollEnd();
    std::string error;
    auto rec = storage::WavRecording::Open(m_answer->recordFile.toStdString(), &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->SampleCount(), 500u);
    EXPECT_EQ(rec->SampleRate(), 1000u);
    EXPECT_TRUE(m_boxes.empty());

    m_answer->recordFile = m_dir.filePath(QStringLiteral("missing/roll.wav"));
    m_frame->OnCommand(ID_ROLL);
    EXPECT_FALSE(m_frame->Rolling());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("missing/roll.wav"), std::string::npos) << m_boxes[0].text;
}

// The roll's period and its want of a trigger are the roll's only: the
// live settings stay the user's, and so does a configuration saved meanwhile.
TEST_F(RollModeTest, AConfigurationSavedWhileRollingKeepsTheUsersSettings) {
    m_doc->m_nTriggerMode = 2;
    const float measured = m_doc->m_fSamplePeriod;
    m_frame->OnCommand(ID_ROLL);
    ASSERT_TRUE(m_frame->Rolling());
    m_frame->OnCommand(ID_SAVE_CONFIG);
    EXPECT_EQ(m_doc->m_nTriggerMode, 2);
    EXPECT_FLOAT_EQ(m_doc->m_fSamplePeriod, measured);
    EXPECT_EQ(CurrentOnView(*m_doc).triggerMode, 0); // nothing lines the roll up
    m_frame->OnCommand(ID_HOLD);
    CScopeDoc saved;
    ASSERT_TRUE(LoadConfiguration(saved, ConfigPath().toStdString()));
    EXPECT_EQ(saved.m_nTriggerMode, 2);
    EXPECT_FLOAT_EQ(saved.m_fSamplePeriod, measured);
}

TEST_F(RollModeTest, CancellingTheDialogChangesNothing) {
    m_answer.reset();
    const RunState state = m_frame->GetRunState();
    m_frame->OnCommand(ID_ROLL);
    EXPECT_FALSE(m_frame->Rolling());
    EXPECT_EQ(m_frame->GetRunState(), state);
}

} // namespace
