// The two start-up options read literally: "Save config when exit" decides
// whether closing writes the file, "Start with demo signal" whether the
// start-up shows the demo or goes live at once.

#include "frame/config_file.h"
#include "frame_fixture.h"
#include "resources/ids.h"

#include <QAction>
#include <QFileInfo>
#include <algorithm>

namespace {

using namespace ids;

struct SaveOnExitCase {
    uint8_t option;
    bool writtenOnClose;
};

class SaveOnExitTest : public FrameFixture, public ::testing::WithParamInterface<SaveOnExitCase> {};

TEST_P(SaveOnExitTest, DecidesWhetherClosingWritesTheChangedSettings) {
    const SaveOnExitCase& c = GetParam();
    Start();
    g_bSaveConfigOnExit = c.option;
    m_frame->OnCommand(ID_TRIGGER_OFF); // a change
    ASSERT_EQ(g_bConfigClean, 0);
    m_frame->close();
    EXPECT_EQ(QFileInfo::exists(ConfigPath()), c.writtenOnClose);
}

INSTANTIATE_TEST_SUITE_P(Option, SaveOnExitTest,
                         ::testing::Values(SaveOnExitCase{1, true}, SaveOnExitCase{0, false}));

TEST_F(SaveOnExitTest, OffStillLetsSaveConfigurationWrite) {
    Start();
    g_bSaveConfigOnExit = 0;
    m_frame->OnCommand(ID_SAVE_CONFIG);
    EXPECT_TRUE(QFileInfo::exists(ConfigPath()));
    EXPECT_EQ(g_bConfigClean, 1);
}

struct StartDemoCase {
    uint8_t option;
    bool demo;
    RunState runState;
    int timerInterval;
};

class StartWithDemoTest : public FrameFixture,
                          public ::testing::WithParamInterface<StartDemoCase> {};

TEST_P(StartWithDemoTest, ShowsTheDemoOrGoesLiveAtOnce) {
    const StartDemoCase& c = GetParam();
    // The option comes from the file read at start-up.
    g_bStartWithDemo = c.option;
    ConfigRecord record = CollectConfiguration(*m_doc);
    record.bStartWithDemo = c.option;
    const ConfigBytes bytes = EncodeConfiguration(record);
    QFile file(ConfigPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    file.close();
    g_bStartWithDemo = 1;

    Start();
    EXPECT_EQ(g_bStartWithDemo, c.option);
    EXPECT_EQ(m_doc->m_nDemoMode != 0, c.demo);
    EXPECT_EQ(m_frame->GetRunState(), c.runState);
    ASSERT_TRUE(m_frame->Timer().isActive());
    EXPECT_EQ(m_frame->Timer().interval(), c.timerInterval);
    EXPECT_EQ(m_frame->Action(ID_RUN)->isEnabled(), c.demo) << "Run was given once";
    EXPECT_EQ(m_doc->m_bShowTrace, 1);
    const auto samples = m_doc->m_Samples.Lock();
    const bool written = std::any_of(samples.data(), samples.data() + m_doc->m_nSampleCount,
                                     [](uint8_t code) { return code != 0; });
    EXPECT_EQ(written, c.demo) << "no demo waveform is written without the demo";
}

INSTANTIATE_TEST_SUITE_P(Option, StartWithDemoTest,
                         ::testing::Values(StartDemoCase{1, true, RunState::kStart, 20},
                                           StartDemoCase{0, false, RunState::kRunning, 40}));

} // namespace
