// The two start-up options read literally: "Save config when exit" decides
// whether closing writes the file, "Start with demo signal" whether the
// start-up shows the demo or goes live at once.

#include "frame/config_file.h"
#include "frame_fixture.h"
#include "resources/ids.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QSlider>
#include <algorithm>

namespace {

using namespace ids;

// What the file holds before the start (no file at all: the option's
// program-start value, on), and what the option is at the close.
struct SaveOnExitCase {
    const char* label;
    int optionInFile; // -1: no file
    uint8_t optionAtClose;
    bool writtenOnClose;
};

class SaveOnExitTest : public FrameFixture, public ::testing::WithParamInterface<SaveOnExitCase> {
  protected:
    void WriteConfig(uint8_t saveOnExit) {
        ConfigRecord record = CollectConfiguration(*m_doc);
        record.bStartWithDemo = 1;
        record.bMeasureSpeedAtStart = 0;
        record.bSaveConfigOnExit = saveOnExit;
        const ConfigBytes bytes = EncodeConfiguration(record);
        QFile file(ConfigPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    QByteArray ReadConfig() const {
        QFile file(ConfigPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Settings changed in the run are written when the option is on at the
// close; with the option off they are not, unless the option itself was
// switched off in this run: then the file learns it, once.
TEST_P(SaveOnExitTest, DecidesWhetherClosingWritesTheChangedSettings) {
    const SaveOnExitCase& c = GetParam();
    if (c.optionInFile >= 0)
        WriteConfig(static_cast<uint8_t>(c.optionInFile));
    const QByteArray before = ReadConfig();
    Start();
    if (g_bSaveConfigOnExit != c.optionAtClose)
        m_frame->OnCommand(ID_OPTION_SAVE_ON_EXIT);
    ASSERT_EQ(g_bSaveConfigOnExit, c.optionAtClose);
    m_frame->OnCommand(ID_TRIGGER_OFF); // a change
    ASSERT_EQ(g_bConfigClean, 0);
    m_frame->close();
    const QByteArray after = ReadConfig();
    EXPECT_EQ(after != before, c.writtenOnClose);
    if (c.writtenOnClose) {
        ConfigRecord stored;
        DecodeConfiguration(std::span(reinterpret_cast<const uint8_t*>(after.constData()),
                                      static_cast<std::size_t>(after.size())),
                            stored);
        EXPECT_EQ(stored.bSaveConfigOnExit, c.optionAtClose);
    }
}

INSTANTIATE_TEST_SUITE_P(Option, SaveOnExitTest,
                         ::testing::Values(SaveOnExitCase{"OnWithoutAFile", -1, 1, true},
                                           SaveOnExitCase{"OnInTheFile", 1, 1, true},
                                           SaveOnExitCase{"OffInTheFileStaysOff", 0, 0, false},
                                           SaveOnExitCase{"SwitchedOffInThisRun", 1, 0, true},
                                           SaveOnExitCase{"SwitchedOffWithoutAFile", -1, 0, true}),
                         [](const ::testing::TestParamInfo<SaveOnExitCase>& p) {
                             return std::string(p.param.label);
                         });

// Switched off, closed, started again: the option is still off, and the
// close after that writes nothing.
TEST_F(SaveOnExitTest, SwitchingTheOptionOffSurvivesARestart) {
    WriteConfig(1);
    Start();
    m_frame->OnCommand(ID_OPTION_SAVE_ON_EXIT);
    m_frame->close();
    m_frame.reset();
    m_doc.reset();
    ResetProcessSettings();
    g_bMeasureSpeedAtStart = 0;

    m_doc = std::make_unique<CScopeDoc>();
    m_frame = std::make_unique<CMainFrame>(m_doc.get());
    m_frame->SetPortAccessStep([this] {
        SetPortBackend(&m_port);
        return LiveSource{false, "recording port", ""};
    });
    Start();
    EXPECT_EQ(g_bSaveConfigOnExit, 0);
    EXPECT_FALSE(m_frame->Action(ID_OPTION_SAVE_ON_EXIT)->isChecked());
    const QByteArray stored = ReadConfig();
    m_frame->OnCommand(ID_TRIGGER_OFF);
    m_frame->close();
    EXPECT_EQ(ReadConfig(), stored);
}

TEST_F(SaveOnExitTest, OffStillLetsSaveConfigurationWrite) {
    Start();
    g_bSaveConfigOnExit = 0;
    m_frame->OnCommand(ID_SAVE_CONFIG);
    EXPECT_TRUE(QFileInfo::exists(ConfigPath()));
    EXPECT_EQ(g_bConfigClean, 1);
}

// A run without a window: the file named, read and never written, and
// without a file the sliders start where the "default" button puts them.
TEST_F(FrameFixture, AFrameThatOnlyReadsItsFileNeverWritesIt) {
    const QString named = m_dir.filePath(QStringLiteral("elsewhere.cfg"));
    ConfigRecord record = CollectConfiguration(*m_doc);
    record.nCursor1 = 321;
    record.bMeasureSpeedAtStart = 0;
    record.bSaveConfigOnExit = 1;
    const ConfigBytes bytes = EncodeConfiguration(record);
    {
        QFile file(named);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    m_frame->SetConfigurationUse({named.toStdString(), false, true});
    Start();
    EXPECT_EQ(m_doc->m_nCursor1, 321);
    m_frame->OnCommand(ID_TRIGGER_OFF);
    m_frame->close();
    QFile file(named);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_FALSE(QFileInfo::exists(ConfigPath()));
}

struct MissingFileCase {
    const char* label;
    bool defaultsWithoutFile;
    int timeBase, yBase, correction;
};

class MissingFileStartTest : public FrameFixture,
                             public ::testing::WithParamInterface<MissingFileCase> {};

// The window keeps its first-start sliders at their minimums; a run without
// a window starts from the "default" button's positions.
TEST_P(MissingFileStartTest, PutsTheSlidersWhereTheRunWantsThem) {
    const MissingFileCase& c = GetParam();
    m_frame->SetConfigurationUse({"no-such.cfg", !c.defaultsWithoutFile, c.defaultsWithoutFile});
    Start();
    EXPECT_EQ(m_frame->ControlBar()->Slider(IDC_TIMEBASE_SLIDER)->value(), c.timeBase);
    EXPECT_EQ(m_frame->ControlBar()->Slider(IDC_YBASE_SLIDER)->value(), c.yBase);
    EXPECT_EQ(m_frame->ControlBar()->Slider(IDC_CORRECTION_SLIDER)->value(), c.correction);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MissingFileStartTest,
    ::testing::Values(MissingFileCase{"Window", false, kTimeBaseMin, kYBaseMin, kCorrectionMin},
                      MissingFileCase{"WithoutAWindow", true, kTimeBaseDefault, kYBaseDefault,
                                      kCorrectionDefault}),
    [](const ::testing::TestParamInfo<MissingFileCase>& p) { return std::string(p.param.label); });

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
