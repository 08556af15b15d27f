// The live settings are the document's alone: for each of live, roll and a
// recording on view, each user action that changes a setting, then leaving
// the mode. Afterwards the document's settings are what the controls show,
// and the configuration saved is the live settings. (*RST goes through the
// SCPI instrument, so the table lives with the remote suite.)

#include "frame/config_file.h"
#include "frame/control_bar.h"
#include "frame/frame_fixture.h"
#include "frame/tool_dialogs.h"
#include "platform/simulated_converter.h"
#include "remote/frame_instrument.h"
#include "resources/ids.h"
#include "storage/wav_writer.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <functional>
#include <string>

namespace {

using namespace ids;

// RowName uses the numeric value as an index into kModes, so the order here and the order of the
// names there must stay the same: kRecording is 2 and picks "Recording".
enum class Mode { kLive, kRoll, kRecording };

// Answers at once in place of the hardware dialogs, so the ConverterTest row runs without a user;
// the result is 3 whatever arguments come in.
class AcceptingToolDialogs final : public HardwareToolDialogs {
  public:
    void RunPortTest() override {}
    std::optional<int16_t> RunAdcTest(uint16_t, float) override { return int16_t{3}; }
};

// Declared early because UserAction takes the fixture by reference, and the fixture in turn
// returns a vector of Row, which holds a UserAction.
class LiveSettingsTable;
using UserAction = std::function<void(LiveSettingsTable&)>;

// The name becomes the second half of the GoogleTest name, so it must be unique among the rows and
// hold only letters, digits and underscores.
struct Row {
    const char* name;
    UserAction act;
};

// The test parameter is a mode and an index into Rows(), not the action itself. SetUp leaves the
// window held, with simulated hardware, answered prompts and settings moved off their defaults.
class LiveSettingsTable : public FrameFixture,
                          public ::testing::WithParamInterface<std::tuple<Mode, int>> {
  public:
    static const std::vector<Row>& Rows();

    void SetUp() override {
        FrameFixture::SetUp();
        Start();
        // Held first, so the live requests are stopped while the port backend is swapped and the
        // settings are moved.
        m_frame->OnCommand(ID_HOLD);
        // Only a raw pointer is handed over; m_pConverter keeps ownership and has to live as long
        // as the frame may use the port.
        SetPortBackend(m_pConverter.get());
        // The pacer runs on the same virtual clock as the converter, so a roll and the samples it
        // reads agree about time.
        m_frame->m_makeRollPacer = [this] {
            return std::make_shared<platform::VirtualPacer>(m_pClock);
        };
        m_frame->m_promptRoll = [](uint32_t) { return std::optional<RollRequest>(RollRequest{}); };
        // The lambda reads m_recording when it is called, not now, which is why it can be
        // installed before WriteRecording fills in the path at the end of SetUp.
        m_frame->m_promptOpenRecording = [this] { return m_recording; };
        m_frame->SetToolDialogs(std::make_shared<AcceptingToolDialogs>());
        // Away from every default, so that "default" and *RST change them all.
        MoveSlider(IDC_TIMEBASE_SLIDER, 3);
        MoveSlider(IDC_YBASE_SLIDER, 4);
        MoveSlider(IDC_CORRECTION_SLIDER, 30);
        m_frame->Action(ID_TRIGGER_SOFTWARE)->trigger();
        m_frame->Action(ID_SLOPE_FALLING)->trigger();
        m_recording = WriteRecording();
    }
    // A test that returned early can still be in its mode, so both modes are left here before the
    // base fixture takes the window down.
    void TearDown() override {
        m_frame->LeaveRoll();
        m_frame->LeaveRecording();
        FrameFixture::TearDown();
    }

    // What a drag or a click on the groove does: the value moves and the
    // slider's handler runs.
    void MoveSlider(int id, int position) { m_frame->ControlBar()->Slider(id)->setValue(position); }
    int SliderPos(int id) const { return m_frame->ControlBar()->Slider(id)->value(); }
    void Trigger(int id) { m_frame->Action(id)->trigger(); }

    // A failed ASSERT returns from Enter alone, not from the test, so a caller that must not go on
    // has to check HasFatalFailure().
    void Enter(Mode mode) {
        switch (mode) {
        case Mode::kLive:
            m_frame->OnCommand(ID_RUN);
            break;
        case Mode::kRoll:
            m_frame->OnCommand(ID_ROLL);
            ASSERT_TRUE(m_frame->Rolling());
            break;
        case Mode::kRecording:
            m_frame->OnCommand(ID_FILE_OPEN_RECORDING);
            // The text of the first message box is added to the failure, since that is where a
            // refused recording gives its reason; the check for an empty list keeps the index
            // valid.
            ASSERT_TRUE(m_frame->RecordingOpen()) << (m_boxes.empty() ? "" : m_boxes[0].text);
            break;
        }
    }
    void Leave(Mode mode) {
        // Run leaves a roll or a recording; Hold then stops the live requests.
        if (mode != Mode::kLive)
            m_frame->OnCommand(ID_RUN);
        m_frame->OnCommand(ID_HOLD);
        EXPECT_FALSE(m_frame->Rolling());
        EXPECT_FALSE(m_frame->RecordingOpen());
    }

    // The document's settings against every control and read-out.
    void ExpectDocumentMatchesControls() {
        const CScopeDoc& doc = *m_doc;
        // The position globals, the sliders and the document's values are separate copies of one
        // setting. Comparing them all with the slider finds the one that was not brought back.
        EXPECT_EQ(g_nTimeBasePos, SliderPos(IDC_TIMEBASE_SLIDER));
        EXPECT_EQ(g_nYBasePos, SliderPos(IDC_YBASE_SLIDER));
        EXPECT_EQ(g_nCorrectionPos, SliderPos(IDC_CORRECTION_SLIDER));
        EXPECT_FLOAT_EQ(doc.m_fTimeBase, TimeBaseForPosition(SliderPos(IDC_TIMEBASE_SLIDER)));
        EXPECT_FLOAT_EQ(doc.m_fYCorrection, YCorrectionForPosition(SliderPos(IDC_YBASE_SLIDER)));
        EXPECT_FLOAT_EQ(doc.m_fInputCorrection,
                        InputCorrectionForPosition(SliderPos(IDC_CORRECTION_SLIDER)));
        // Read-outs are compared with text formatted from the document, so a label left over from
        // the roll or recording fails even when the numbers behind it are right.
        EXPECT_EQ(Text(IDC_MAX_INPUT_READOUT),
                  QString::fromStdString(FormatMaxInput(doc.m_fInputCorrection)));
        // This read-out depends on both corrections, so moving either slider must refresh it.
        EXPECT_EQ(Text(IDC_YBASE_READOUT), QString::fromStdString(FormatMillivoltsPerPixel(
                                               doc.m_fInputCorrection, doc.m_fYCorrection)));
        EXPECT_EQ(Text(IDC_TIMEBASE_READOUT),
                  QString::fromStdString(FormatTimePerPixel(doc.m_fSamplePeriod, doc.m_fTimeBase)));
        EXPECT_EQ(Text(IDC_SAMPLING_RATE),
                  QString::fromStdString(FormatSamplingPeriod(doc.m_fSamplePeriod)));
        EXPECT_EQ(Text(IDC_SAMPLE_BUFFER).toUInt(), doc.m_nSampleCount.load());
        // The mode counts 0 for off, 1 for software and 2 for hardware; exactly one of the three
        // actions may be checked.
        const int mode = doc.m_nTriggerMode;
        EXPECT_EQ(m_frame->Action(ID_TRIGGER_OFF)->isChecked(), mode == 0);
        EXPECT_EQ(m_frame->Action(ID_TRIGGER_SOFTWARE)->isChecked(), mode == 1);
        EXPECT_EQ(m_frame->Action(ID_TRIGGER_HARDWARE)->isChecked(), mode == 2);
        for (int id : {ID_TRIGGER_OFF, ID_TRIGGER_SOFTWARE, ID_TRIGGER_HARDWARE})
            EXPECT_TRUE(m_frame->Action(id)->isEnabled()) << id;
        // The slope is compared only under the software trigger; TriggerButtons, for one, ends
        // with the trigger off and skips this. Any slope other than 0 counts as rising.
        if (mode == 1) {
            EXPECT_EQ(m_frame->Action(ID_SLOPE_RISING)->isChecked(), doc.m_nTriggerSlope != 0);
        }
    }

    // Save configuration now writes exactly the live settings.
    void ExpectSavedConfigurationIsLive() {
        // The expected bytes are taken before the save, so they show the settings as they stood
        // and not what saving might have done to them.
        const ConfigBytes live = EncodeConfiguration(CollectConfiguration(*m_doc));
        m_frame->OnCommand(ID_SAVE_CONFIG);
        QFile file(ConfigPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The sizes must agree before the loop, which uses the length of live to index the bytes
        // read from the file.
        ASSERT_EQ(static_cast<std::size_t>(bytes.size()), live.size());
        for (std::size_t i = 0; i < live.size(); ++i)
            EXPECT_EQ(static_cast<uint8_t>(bytes[static_cast<int>(i)]), live[i]) << "byte " << i;
    }

  private:
    // Returns the path even when the writer could not start; the failure is then already recorded.
    QString WriteRecording() {
        // 8 bits at 10,000/s on a 10 V scale: nothing like the live settings.
        const QString path = m_dir.filePath(QStringLiteral("rec.wav"));
        storage::WavInfo info;
        info.sampleRate = 10'000;
        // A span of 10 V over 256 codes gives 0.0390625 V for each code.
        info.voltsPerCode = 2.0 * 5.0 / 256.0;
        std::string error;
        auto writer = storage::WavWriter::Start(path.toStdString(), info, {}, &error);
        EXPECT_TRUE(writer) << error;
        if (!writer)
            return path;
        // At 10,000 samples a second this is two seconds. Five samples at 200 and five at 40 make
        // a period of ten, a square wave of 1 kHz.
        std::vector<uint8_t> block(20'000);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = i % 10 < 5 ? 200 : 40;
        // Append can turn the block down, so the same block is offered again until it is taken.
        while (!writer->Append(block))
            EXPECT_FALSE(writer->Stopped()) << writer->Message();
        writer->Finish();
        return path;
    }

    // Must stay declared before m_pConverter, whose initializer uses it: members are initialized
    // in the order of declaration.
    std::shared_ptr<platform::VirtualBusClock> m_pClock =
        std::make_shared<platform::VirtualBusClock>();
    std::unique_ptr<platform::SimulatedConverter> m_pConverter =
        platform::CreateCalibratedConverter(m_pClock);
    QString m_recording;
};

const std::vector<Row>& LiveSettingsTable::Rows() {
    // Built on the first call, so the rows exist when the test generator asks for their number,
    // before any fixture has been made.
    static const std::vector<Row> rows{
        {"TimeBaseSlider", [](LiveSettingsTable& t) { t.MoveSlider(IDC_TIMEBASE_SLIDER, 7); }},
        {"YBaseSlider", [](LiveSettingsTable& t) { t.MoveSlider(IDC_YBASE_SLIDER, 9); }},
        // Two clicks on the groove from the default: position 70.
        {"CorrectionSlider", [](LiveSettingsTable& t) { t.MoveSlider(IDC_CORRECTION_SLIDER, 70); }},
        {"DefaultButton",
         [](LiveSettingsTable& t) {
             t.m_frame->ControlBar()->Button(IDC_DEFAULT_SLIDERS)->click();
         }},
        {"DefaultThenCorrectionSlider",
         [](LiveSettingsTable& t) {
             t.m_frame->ControlBar()->Button(IDC_DEFAULT_SLIDERS)->click();
             t.MoveSlider(IDC_CORRECTION_SLIDER, 70);
         }},
        {"SweepLength",
         [](LiveSettingsTable& t) {
             // The text is set first, then the handler that takes it over is called directly;
             // afterwards both the field and m_nSampleCount must say the same.
             t.m_frame->ControlBar()->SetText(IDC_SAMPLE_BUFFER, QStringLiteral("1234"));
             t.m_frame->OnSampleBufferMaxText();
         }},
        {"TriggerButtons",
         [](LiveSettingsTable& t) {
             t.Trigger(ID_TRIGGER_HARDWARE);
             t.Trigger(ID_TRIGGER_OFF);
         }},
        {"Rst", [](LiveSettingsTable& t) { FrameInstrument(*t.m_frame, *t.m_doc).Reset(); }},
        {"SaveConfiguration", [](LiveSettingsTable& t) { t.m_frame->OnCommand(ID_SAVE_CONFIG); }},
        {"SourceChange",
         [](LiveSettingsTable& t) {
             // The callback stands for the user's choice: it fills in the new source and returns
             // true to accept it.
             t.m_frame->ChangeSignalSource([](LiveSource& source, std::string&) {
                 source = LiveSource{false, "simulated converter", ""};
                 return true;
             });
         }},
        {"ConverterTest", [](LiveSettingsTable& t) { t.m_frame->OnCommand(ID_ADC_TEST); }},
    };
    return rows;
}

TEST_P(LiveSettingsTable, AfterLeavingTheModeTheControlsTheDocumentAndTheFileAgree) {
    const auto [mode, row] = GetParam();
    Enter(mode);
    if (HasFatalFailure())
        return;
    Rows()[static_cast<std::size_t>(row)].act(*this);
    // Lets events queued by the action run while the mode is still on, so their effects are part
    // of what leaving has to cope with.
    QCoreApplication::processEvents();
    Leave(mode);
    ExpectDocumentMatchesControls();
    ExpectSavedConfigurationIsLive();
}

// Joins the mode and the row: kRecording with index 5 gives "Recording_SweepLength".
std::string RowName(const ::testing::TestParamInfo<std::tuple<Mode, int>>& info) {
    static const char* const kModes[] = {"Live", "Roll", "Recording"};
    const auto [mode, row] = info.param;
    return std::string(kModes[static_cast<int>(mode)]) + "_" +
           LiveSettingsTable::Rows()[static_cast<std::size_t>(row)].name;
}

// Three modes times eleven rows make 33 tests; the range comes from the size of the table, so a
// new row joins in every mode by itself.
INSTANTIATE_TEST_SUITE_P(
    EachModeAndAction, LiveSettingsTable,
    ::testing::Combine(::testing::Values(Mode::kLive, Mode::kRoll, Mode::kRecording),
                       ::testing::Range(0, static_cast<int>(LiveSettingsTable::Rows().size()))),
    RowName);

// The fault as a user met it: "default", an 8-bit recording, the correction
// slider's groove clicked twice, Run. The slider, its read-out, the live
// voltages and the saved file all say position 70.
class CorrectionDuringRecording : public LiveSettingsTable {};

// TEST_F gives this test no parameter although the fixture can carry one, so nothing it calls may
// use GetParam().
TEST_F(CorrectionDuringRecording, TheCorrectionSetDuringARecordingIsTheOneInUseAfterIt) {
    m_frame->ControlBar()->Button(IDC_DEFAULT_SLIDERS)->click();
    Enter(Mode::kRecording);
    auto* slider = m_frame->ControlBar()->Slider(IDC_CORRECTION_SLIDER);
    // A page step is what a click on the groove does, and it runs the slider's handler as a user's
    // click would.
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(slider->value(), 70);
    EXPECT_EQ(Text(IDC_MAX_INPUT_READOUT), QStringLiteral("max input:7.0V"));
    m_frame->OnCommand(ID_RUN);
    EXPECT_EQ(slider->value(), 70);
    EXPECT_EQ(Text(IDC_MAX_INPUT_READOUT), QStringLiteral("max input:7.0V"));
    EXPECT_FLOAT_EQ(m_doc->m_fInputCorrection, InputCorrectionForPosition(70));
    m_frame->OnCommand(ID_HOLD);
}

} // namespace
