/*
 * Checks what the frame does when Start() first shows it: the port check and set-up, then the
 * configuration, the controls and the capture thread. Each test prepares its conditions before
 * Start(), such as a configuration file, scripted port reads or a replaced port access step.
 * Afterwards it compares the port log, the message boxes, the document and the controls with what
 * that start should leave.
 */
#include "frame/config_file.h"
#include "frame_fixture.h"
#include "resources/ids.h"

#include <QAction>
#include <QLabel>
#include <QScreen>
#include <QSlider>

namespace {

using platform::PortRead;
using platform::PortWrite;

using StartupTest = FrameFixture;

TEST_F(StartupTest, ChecksAndSetsUpThePortBeforeConfigurationAndThread) {
    // A file whose sample count tells whether it was read yet.
    {
        CScopeDoc other;
        other.m_nSampleCount = 777;
        ASSERT_TRUE(SaveConfiguration(other, ConfigPath().toStdString()));
    }
    ResetProcessSettings();
    // Follows the reset so that the reset cannot overwrite it.
    g_bMeasureSpeedAtStart = 0;
    m_port.SetDefaultRead(kEcrPort, 0x95);
    std::vector<std::pair<uint32_t, bool>> seenAtAccess;
    // Takes a snapshot at every port access. A count of 6000 means that the file with 777 has not
    // been read yet, and a null thread pointer that the capture thread does not exist yet.
    m_port.m_onAccess = [this, &seenAtAccess](const platform::PortAccess&) {
        seenAtAccess.emplace_back(m_doc->m_nSampleCount.load(), m_doc->m_pCaptureThread != nullptr);
    };

    Start();
    // The callback refers to the local vector, so it is removed before that vector goes away.
    m_port.m_onAccess = nullptr;

    // The 0xFF read back has bit 5 set, so no warning follows. The last pair changes only the
    // upper three bits: 0x95 is 100 10101 and 0x35 is 001 10101, so the lower five are kept.
    const std::vector<platform::PortAccess> expected{
        PortWrite(kControlPort, 0xFF), PortWrite(kControlPort, 0xFF), PortRead(kControlPort, 0xFF),
        PortWrite(kControlPort, 0x00), PortRead(kEcrPort, 0x95),      PortWrite(kEcrPort, 0x35),
    };
    EXPECT_EQ(m_port.Log(), expected);
    ASSERT_EQ(seenAtAccess.size(), expected.size());
    for (const auto& [sampleCount, threadRunning] : seenAtAccess) {
        EXPECT_EQ(sampleCount, 6000u) << "configuration read before the port was set up";
        EXPECT_FALSE(threadRunning) << "capture thread started before the port was set up";
    }
    EXPECT_EQ(m_doc->m_nSampleCount, 777u);
    EXPECT_EQ(Text(ids::IDC_SAMPLE_BUFFER), QStringLiteral("777"));
    EXPECT_NE(m_doc->m_pCaptureThread, nullptr);
    // The cast picks the frame's SweepNotifyTarget base, whose address can differ from that of the
    // frame itself.
    EXPECT_EQ(m_doc->m_hNotifyWnd.load(), static_cast<SweepNotifyTarget*>(m_frame.get()));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(StartupTest, WarnsWhenBit5DoesNotReadBackAndStillStarts) {
    // 0xDF is 1101 1111, so bit 5 alone reads back as 0.
    m_port.Script(kControlPort, {0xDF});
    Start();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Warning");
    EXPECT_EQ(m_boxes[0].text, "Your LPT1 is NOT a bidirectional port.\nDo not use any input "
                               "devices on it !\n\n(bit5 of contol port doesn't set to high)");
    EXPECT_EQ(m_boxes[0].type, platform::kMbIconExclamation);
    EXPECT_EQ(m_boxes[0].owner, static_cast<void*>(m_frame.get()));
    // The rest of the start-up ran: port set-up, thread, demo timer.
    EXPECT_EQ(m_port.Count(PortWrite(kControlPort, 0x00)), 1u);
    EXPECT_NE(m_doc->m_pCaptureThread, nullptr);
    EXPECT_TRUE(m_frame->Timer().isActive());
    EXPECT_EQ(m_frame->Timer().interval(), 20);
}

// With no file to read, the document values and readouts follow from the slider positions. The
// expected numbers therefore belong to these minimums and change with a slider's range or scale.
TEST_F(StartupTest, WithoutConfigurationTheSlidersShowTheirMinimums) {
    Start();
    EXPECT_EQ(m_frame->ControlBar()->Slider(ids::IDC_TIMEBASE_SLIDER)->value(), 1);
    EXPECT_EQ(m_frame->ControlBar()->Slider(ids::IDC_YBASE_SLIDER)->value(), 1);
    EXPECT_EQ(m_frame->ControlBar()->Slider(ids::IDC_CORRECTION_SLIDER)->value(), 2);
    EXPECT_FLOAT_EQ(m_doc->m_fTimeBase, 50.0f);
    EXPECT_FLOAT_EQ(m_doc->m_fYCorrection, 0.1f);
    EXPECT_FLOAT_EQ(m_doc->m_fInputCorrection, 0.04f);
    EXPECT_EQ(g_nTimeBasePos, 1);
    EXPECT_EQ(g_nCorrectionPos, 2);
    EXPECT_EQ(Text(ids::IDC_SAMPLING_RATE), QStringLiteral("1.00"));
    EXPECT_EQ(Text(ids::IDC_SAMPLE_BUFFER), QStringLiteral("6000"));
    EXPECT_EQ(Text(ids::IDC_MAX_INPUT_READOUT), QStringLiteral("max input:0.2V"));
    // The sliders' first repaint marks the settings changed.
    EXPECT_EQ(g_bConfigClean, 0);
    EXPECT_FLOAT_EQ(g_fLastTimeBase, 50.0f);
}

TEST_F(StartupTest, ShowsTheDemoAndPicksAnAnimation) {
    Start();
    EXPECT_EQ(m_doc->m_bShowTrace, 1);
    // The animation may differ from run to run, so only the range is fixed. 0 is excluded because
    // it means that no demo is running.
    EXPECT_GE(m_doc->m_nDemoMode, 1);
    EXPECT_LE(m_doc->m_nDemoMode, 8);
    EXPECT_EQ(m_frame->GetRunState(), RunState::kStart);
    EXPECT_TRUE(m_frame->Action(ids::ID_RUN)->isEnabled());
    EXPECT_TRUE(m_frame->Action(ids::ID_HOLD)->isEnabled());
}

TEST_F(StartupTest, EmptySampleCountLeavesTheFieldEmptyAndWritesNoSamples) {
    {
        CScopeDoc other;
        other.m_nSampleCount = 0;
        ASSERT_TRUE(SaveConfiguration(other, ConfigPath().toStdString()));
    }
    ResetProcessSettings();
    g_bMeasureSpeedAtStart = 0;
    {
        auto samples = m_doc->m_Samples.Lock();
        // A marker value: if start-up wrote any data to the first sample, 0xAB would be gone.
        samples[0] = 0xAB;
    }
    Start();
    EXPECT_EQ(Text(ids::IDC_SAMPLE_BUFFER), QString());
    // The temporary lock lasts until the end of this statement, long enough for the read.
    EXPECT_EQ(m_doc->m_Samples.Lock()[0], 0xAB);
}

TEST_F(StartupTest, ASecondShowStartsNoSecondThread) {
    Start();
    const std::thread* thread = m_doc->m_pCaptureThread.get();
    const std::size_t accesses = m_port.Log().size();
    // Hiding and showing delivers a second show event. The same thread pointer and an unchanged
    // log length mean that neither the thread start nor the port set-up ran again.
    m_frame->hide();
    m_frame->show();
    EXPECT_EQ(m_doc->m_pCaptureThread.get(), thread);
    EXPECT_EQ(m_port.Log().size(), accesses);
}

TEST_F(StartupTest, TitleIsTheProgramNameAlone) {
    Start();
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Zephtora"));
}

TEST_F(StartupTest, FrameIsSizedAndCentredOnTheScreen) {
    Start();
    const QSize screen = m_frame->screen()->size();
    // The size is capped at 1000 by 550 and shrinks to fit a smaller screen. At 1920 by 1080 the
    // corner is at 960 - 500 = 460 and 540 - 275 = 265; at 800 by 600 it is at 0 and 25. Each half
    // is rounded down separately, which matters for odd sizes.
    const int w = std::min(screen.width(), 1000);
    const int h = std::min(screen.height(), 550);
    // The outer size, borders included, like the window system's own move.
    EXPECT_EQ(m_frame->frameGeometry().size(), QSize(w, h));
    EXPECT_EQ(m_frame->frameGeometry().topLeft(),
              QPoint(screen.width() / 2 - w / 2, screen.height() / 2 - h / 2));
}

// A source as the port access step reports it, with the number of message boxes it should cause.
struct SourceCase {
    LiveSource source;
    std::size_t boxes;
};

class LiveSourceTest : public FrameFixture, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(LiveSourceTest, ShowsTheSourceAndExplainsARefusalOnce) {
    const SourceCase& c = GetParam();
    m_frame->SetPortAccessStep([this, c] {
        SetPortBackend(&m_port);
        return c.source;
    });
    Start();
    EXPECT_TRUE(
        m_frame->SourceLabel()->text().contains(QString::fromStdString(c.source.description)));
    // Stops the test on a wrong count, so that m_boxes[0] below exists.
    ASSERT_EQ(m_boxes.size(), c.boxes);
    if (c.boxes) {
        EXPECT_EQ(m_boxes[0].text, c.source.hint);
    }
}

// The last two rows differ only in the hint, which shows that a nonempty hint is what brings up
// the box.
INSTANTIATE_TEST_SUITE_P(
    Sources, LiveSourceTest,
    ::testing::Values(SourceCase{{true, "LPT1 (0x378)", ""}, 0},
                      SourceCase{{false, "simulated converter", ""}, 0},
                      SourceCase{{false, "simulated converter", "Join the group lp"}, 1}));

} // namespace
