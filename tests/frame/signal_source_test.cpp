/*
 * Checks how a signal source is chosen, remembered and switched to. The settings tests save a
 * source or a simulated signal to a profile file and read it back through a second QSettings
 * object. The dialog tests work the list, the port field and the signal field, and compare the
 * resulting choice with the state of OK. The change tests run a frame and swap the port backend
 * inside the callback of ChangeSignalSource, which is called with capture stopped; success leads
 * to a timing of the new port, failure leaves the old one in place.
 */
#include "frame/control_bar_values.h"
#include "frame/frame_fixture.h"
#include "frame/signal_source_dlg.h"
#include "frame/source_setting.h"
#include "resources/ids.h"
#include "support/start_taken_latch.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

namespace {

class SourceSettingTest : public testing::Test {
  protected:
    QTemporaryDir m_dir;
    // Declared after m_dir because its path comes from there. Members are destroyed in reverse
    // order, so the settings are closed before the folder is removed.
    QSettings m_profile{m_dir.filePath(QStringLiteral("profile.ini")), QSettings::IniFormat};
};

TEST_F(SourceSettingTest, KeepsTheChosenSourceForTheNextStart) {
    // The default request has to come last: saving it must remove the entry that the 0xDC00
    // request left, and the check after the loop relies on that.
    for (const SourceRequest& request :
         {SourceRequest::Simulated(), SourceRequest::Device("/dev/parport1"),
          SourceRequest::DirectIo(0xDC00), SourceRequest{}}) {
        SaveSourceSetting(m_profile, request);
        m_profile.sync();
        QSettings reread(m_profile.fileName(), QSettings::IniFormat);
        EXPECT_EQ(LoadSourceSetting(reread), request) << SourceText(request);
    }
    EXPECT_FALSE(m_profile.contains(QStringLiteral("Settings/SignalSource")));
}

TEST_F(SourceSettingTest, AnEntryThatNamesNoPortMeansTheAutomaticOrder) {
    // The text cannot be read as a source, so loading falls back to the default request instead of
    // failing.
    m_profile.setValue(QStringLiteral("Settings/SignalSource"), QStringLiteral("lpt1"));
    EXPECT_EQ(LoadSourceSetting(m_profile), SourceRequest{});
}

std::vector<SourceOption> MachineOptions() {
    // In each option the third field is the reason it cannot be used, empty for a usable one, and
    // the fourth is a remark shown after "usable". The dialog tests pick rows by number, so the
    // order here matters.
    return {{SourceRequest::Simulated(), "simulated converter (1 kHz calibrator)", "", ""},
            {SourceRequest::DirectIo(0x378), "LPT1 0x378 (direct I/O)",
             "the system refused access (Operation not permitted)", ""},
            {SourceRequest::Device("/dev/parport0"), "/dev/parport0", "", ""},
            {SourceRequest::DirectIo(0x3BC), "port 0x3bc (direct I/O)", "",
             "no ECR: the data direction is set by the control register alone"}};
}

TEST(SignalSourceDlg, ListsEverySourceWithTheLiveOneChosenAndTheReasonBesideAnUnusableOne) {
    CSignalSourceDlg dialog(MachineOptions(), SourceRequest::Simulated());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Signal source"));
    QListWidget* list = dialog.List();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(0)->text(),
              QStringLiteral("simulated converter (1 kHz calibrator)  (live)"));
    EXPECT_EQ(list->item(1)->text(),
              QStringLiteral("LPT1 0x378 (direct I/O)  \u2014 cannot be used: the system refused "
                             "access (Operation not permitted)"));
    EXPECT_FALSE(list->item(1)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("/dev/parport0  \u2014 usable"));
    // A usable port without an ECR says so on its line, and can be chosen.
    EXPECT_EQ(list->item(3)->text(),
              QStringLiteral("port 0x3bc (direct I/O)  \u2014 usable; no ECR: the data "
                             "direction is set by the control register alone"));
    EXPECT_TRUE(list->item(3)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(dialog.Chosen(), SourceRequest::Simulated());
    EXPECT_TRUE(dialog.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());

    list->setCurrentRow(2);
    EXPECT_EQ(dialog.Chosen(), SourceRequest::Device("/dev/parport0"));
}

TEST(SignalSourceDlg, AnUnusablePortCannotBeChosen) {
    // The live source is not among the options, so no row starts out chosen and OK is off.
    CSignalSourceDlg dialog(MachineOptions(), SourceRequest::Device("/dev/parport9"));
    EXPECT_FALSE(dialog.Chosen());
    EXPECT_FALSE(dialog.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    // Row 1 is the option with a reason against it. Making it the current row must still give no
    // choice.
    dialog.List()->setCurrentRow(1);
    EXPECT_FALSE(dialog.Chosen());
    EXPECT_FALSE(dialog.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
}

TEST(SignalSourceDlg, APortTheSystemDoesNotListCanBeNamed) {
    CSignalSourceDlg dialog(MachineOptions(), SourceRequest::Simulated());
    QPushButton* ok = dialog.Buttons()->button(QDialogButtonBox::Ok);
    // Spaces around the number and lower-case hex digits are accepted. A port that reads correctly
    // takes over from the list, whose selection is cleared so that only one choice shows.
    dialog.OtherPort()->setText(QStringLiteral(" 0xdc00 "));
    EXPECT_EQ(dialog.Chosen(), SourceRequest::DirectIo(0xDC00));
    EXPECT_TRUE(dialog.List()->selectedItems().isEmpty());
    EXPECT_TRUE(ok->isEnabled());
    // Text that names no port leaves nothing chosen; the dialog does not fall back to the row that
    // was selected earlier.
    dialog.OtherPort()->setText(QStringLiteral("lpt2"));
    EXPECT_FALSE(dialog.Chosen());
    EXPECT_FALSE(ok->isEnabled());
    dialog.OtherPort()->clear();
    dialog.List()->setCurrentRow(2);
    EXPECT_EQ(dialog.Chosen(), SourceRequest::Device("/dev/parport0"));
    EXPECT_TRUE(ok->isEnabled());
}

class ChangeSourceTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        Start();
        m_frame->OnRun();
        // Emptied once the run has started, so later entries come from after this point.
        m_port.ClearLog();
        // A marker no measurement would write: if it is still there afterwards, the sampling rate
        // was not measured again.
        m_frame->ControlBar()->SetText(ids::IDC_SAMPLING_RATE, QStringLiteral("stale"));
    }

    // What the change sees while the port changes hands.
    void NoteTheHold() {
        // Called from inside the change callback, since this state is over once ChangeSignalSource
        // returns. A null thread pointer means that capture has been stopped.
        m_captureStoppedDuringChange = m_doc->m_pCaptureThread == nullptr;
        m_heldDuringChange =
            m_frame->GetRunState() == RunState::kHeld && !m_frame->Timer().isActive();
    }

    // A member and not a local, because the port backend still points to it when the test body
    // ends and TearDown begins.
    platform::RecordingPort m_newPort;
    bool m_captureStoppedDuringChange = false;
    bool m_heldDuringChange = false;
};

TEST_F(ChangeSourceTest, HoldsCaptureWhileThePortChangesHandsThenMeasuresTheNewSource) {
    g_nWaitCycles = 0;
    // The callback does the swap itself: it sets the backend, describes the new source for the
    // label and returns true. The hold is noted before the swap, so it shows that capture had
    // stopped before the port changed.
    const bool changed = m_frame->ChangeSignalSource([this](LiveSource& source, std::string&) {
        NoteTheHold();
        SetPortBackend(&m_newPort);
        source = LiveSource{true, "/dev/parport0", ""};
        return true;
    });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(m_captureStoppedDuringChange);
    EXPECT_TRUE(m_heldDuringChange);
    EXPECT_EQ(m_frame->SourceLabel()->text(), QStringLiteral("Signal source: /dev/parport0"));
    // The new port is set up and timed: control 0x00 first, then the measurement's conversions.
    ASSERT_FALSE(m_newPort.Log().empty());
    EXPECT_EQ(m_newPort.Count(platform::PortRead(kDataPort, 0xFF)), 700000u);
    EXPECT_EQ(Text(ids::IDC_SAMPLING_RATE),
              QString::fromStdString(FormatSamplingPeriod(m_doc->m_fSamplePeriod)));
    EXPECT_TRUE(m_port.Log().empty()); // the old port is no longer touched
    // Capture and the run go on as before.
    EXPECT_NE(m_doc->m_pCaptureThread, nullptr);
    EXPECT_EQ(m_frame->GetRunState(), RunState::kRunning);
    EXPECT_TRUE(m_frame->Timer().isActive());
    EXPECT_TRUE(m_boxes.empty());
}

// The change comes exactly between the capture thread's taking a request and
// the beginning of its sweep: neither port sees a sweep, during the change or
// after it.
TEST_F(ChangeSourceTest, ChangeBetweenTakenRequestAndSweepLeavesNoSweepBehind) {
    g_nWaitCycles = 0;
    StartTakenLatch latch(*m_doc);
    m_frame->OnTimer();
    // Without this wait the change could come before the capture thread has taken the request, and
    // the gap under test would be missed.
    latch.WaitUntilHeld();
    bool idleDuringChange = false;
    m_frame->ChangeSignalSource([&](LiveSource& source, std::string&) {
        // A timeout of zero only looks at the event, so the thread must already be idle when the
        // callback runs.
        idleDuringChange =
            platform::WaitForSingleObject(m_doc->m_hIdleEvent, 0) == platform::kWaitObject0;
        SetPortBackend(&m_newPort);
        source = LiveSource{true, "/dev/parport0", ""};
        return true;
    });
    EXPECT_TRUE(latch.StopArrived());
    EXPECT_TRUE(idleDuringChange);
    EXPECT_NE(platform::WaitForSingleObject(m_doc->m_hStartEvent, 0), platform::kWaitObject0)
        << "no request is left for a sweep after the change";
    // Stopped before the logs are read, so no sweep can still add entries while they are counted.
    StopCaptureThread(*m_doc);
    EXPECT_TRUE(m_port.Log().empty());
    EXPECT_EQ(m_newPort.Count(platform::PortRead(kDataPort, 0xFF)), 700000u)
        << "the measurement's conversions and no more";
}

TEST_F(ChangeSourceTest, APortThatCannotBeUsedIsNamedAndTheLiveOneStays) {
    const QString label = m_frame->SourceLabel()->text();
    // Returning false with a reason, and leaving the backend alone, is how the callback refuses.
    // The reason reaches the box unchanged, and since capture was stopped for the attempt, it has
    // to be started again on this path too.
    const bool changed = m_frame->ChangeSignalSource([this](LiveSource&, std::string& why) {
        NoteTheHold();
        why = "/dev/parport0: permission denied";
        return false;
    });
    EXPECT_FALSE(changed);
    EXPECT_TRUE(m_captureStoppedDuringChange);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "/dev/parport0: permission denied");
    EXPECT_EQ(m_boxes[0].type, platform::kMbIconExclamation);
    EXPECT_EQ(m_frame->SourceLabel()->text(), label);
    EXPECT_EQ(GetPortBackend(), &m_port);
    EXPECT_EQ(Text(ids::IDC_SAMPLING_RATE), QStringLiteral("stale")); // nothing measured
    EXPECT_NE(m_doc->m_pCaptureThread, nullptr);
    EXPECT_EQ(m_frame->GetRunState(), RunState::kRunning);
}

} // namespace

namespace {

TEST_F(SourceSettingTest, KeepsTheSimulatedSignalBesideTheSource) {
    EXPECT_EQ(LoadSignalSetting(m_profile), QStringLiteral("calibrator"));
    // The second signal has a comma inside its text. An ini file also uses commas to separate list
    // items, so the value must come back as one string and not be split.
    for (const QString& signal : {QStringLiteral("sine:freq=50,vpp=4,offset=2.5"),
                                  QStringLiteral("uart:text=a,b,baud=300,vpp=3.3,offset=0")}) {
        SaveSignalSetting(m_profile, signal);
        m_profile.sync();
        QSettings reread(m_profile.fileName(), QSettings::IniFormat);
        EXPECT_EQ(LoadSignalSetting(reread), signal);
    }
    // The calibrator is the default: no entry is kept for it.
    SaveSignalSetting(m_profile, QStringLiteral("calibrator"));
    // The uart signal saved last in the loop had an entry, so saving the default must remove it,
    // not just skip writing.
    EXPECT_FALSE(m_profile.contains(QStringLiteral("Settings/SimulatedSignal")));
    EXPECT_EQ(LoadSignalSetting(m_profile), QStringLiteral("calibrator"));
}

TEST(SignalSourceDlg, TheSignalFieldIsCheckedAsItIsTypedAndAKindFillsItWithItsParameters) {
    CSignalSourceDlg dialog(MachineOptions(), SourceRequest::Simulated());
    QPushButton* ok = dialog.Buttons()->button(QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.SignalField()->text(), QStringLiteral("calibrator"));
    EXPECT_EQ(dialog.Signal(), QStringLiteral("calibrator"));
    EXPECT_EQ(dialog.SignalKinds()->currentText(), QStringLiteral("calibrator"));

    struct Kind {
        const char* kind;
        const char* filled;
        bool reads;
    };
    // The last column tells whether the filled-in text is complete enough for OK.
    const Kind kinds[] = {
        {"sine", "sine:freq=1000,vpp=4,offset=2.5", true},
        {"square", "square:freq=1000,vpp=4,offset=2.5,duty=50", true},
        {"triangle", "triangle:freq=1000,vpp=4,offset=2.5", true},
        {"uart", "uart:text=Hello,baud=9600", true},
        {"wav", "wav:", false}, // the file is still to be named
        {"calibrator", "calibrator", true},
    };
    for (const Kind& k : kinds) {
        const int index = dialog.SignalKinds()->findText(QString::fromUtf8(k.kind));
        ASSERT_GE(index, 0) << k.kind;
        dialog.SignalKinds()->setCurrentIndex(index);
        // Qt sends activated only when the user picks an item, not on setCurrentIndex, so the test
        // sends it by hand.
        emit dialog.SignalKinds()->activated(index);
        EXPECT_EQ(dialog.SignalField()->text(), QString::fromUtf8(k.filled)) << k.kind;
        EXPECT_EQ(ok->isEnabled(), k.reads) << k.kind;
        // The problem text and OK go together: the text is empty exactly when OK is enabled.
        EXPECT_EQ(dialog.SignalProblem()->text().isEmpty(), k.reads) << k.kind;
    }

    // Typed: the kind follows the field; a bad part is named and OK waits.
    dialog.SignalField()->setText(QStringLiteral("square:freq=50,duty=120"));
    EXPECT_EQ(dialog.SignalKinds()->currentText(), QStringLiteral("square"));
    EXPECT_EQ(dialog.SignalProblem()->text(),
              QStringLiteral("duty wants a percentage from 0 to 100, not \"120\""));
    EXPECT_FALSE(ok->isEnabled());
    dialog.SignalField()->setText(QStringLiteral("square:freq=50,duty=20,noise=0.1,seed=4"));
    EXPECT_TRUE(ok->isEnabled());
    // Signal() gives the full form and not the typed text: vpp=4 and offset=2.5 were left out and
    // are filled in, while the given values are kept.
    EXPECT_EQ(dialog.Signal(),
              QStringLiteral("square:freq=50,vpp=4,offset=2.5,duty=20,noise=0.1,seed=4"));

    // Browse... names a recording to replay.
    dialog.m_promptRecording = [] { return QStringLiteral("/tmp/scope.wav"); };
    dialog.BrowseButton()->click();
    // The prefix is added to the path picked. The test creates no such file, so a name alone is
    // enough to enable OK.
    EXPECT_EQ(dialog.SignalField()->text(), QStringLiteral("wav:/tmp/scope.wav"));
    EXPECT_EQ(dialog.SignalKinds()->currentText(), QStringLiteral("wav"));
    EXPECT_TRUE(ok->isEnabled());

    dialog.SetSignal(QStringLiteral("uart:text=OK,baud=300"));
    EXPECT_EQ(dialog.SignalKinds()->currentText(), QStringLiteral("uart"));
    // Defaults depend on the kind: uart fills in 3.3 and 0 where square filled in 4 and 2.5.
    EXPECT_EQ(dialog.Signal(), QStringLiteral("uart:text=OK,baud=300,vpp=3.3,offset=0"));
}

} // namespace
