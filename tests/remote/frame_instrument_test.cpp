// The SCPI server in front of a real main window (on a recording port): the
// commands go through the window's own rules, and the socket front keeps one
// client, bounds its lines and answers *OPC? once the record is on view.

#include "acquisition/capture.h"
#include "acquisition/sweep_timing.h"
#include "frame/control_bar.h"
#include "remote/listen_address.h"
#include "remote/remote_control.h"
#include "resources/ids.h"
#include "scpi_server_fixture.h"
#include "support/start_taken_latch.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QSlider>
#include <QTcpSocket>
#include <QTest>
#include <cmath>
#include <sys/socket.h>

namespace {

using namespace ids;

TEST_F(FrameInstrumentTest, SlopeIsRefusedWhereTheWindowGreysItsButtons) {
    FrameInstrument scope = Instrument();
    EXPECT_EQ(scope.SetTriggerMode(scpi::TriggerMode::kHardware), "");
    EXPECT_EQ(m_doc->m_nTriggerMode, 2);
    // In hardware mode the refusal must also leave the document alone: the slope stays 1 below,
    // and becomes 0 only once software mode lets the same command through.
    EXPECT_FALSE(scope.SetTriggerSlope(scpi::TriggerSlope::kFalling).empty());
    EXPECT_EQ(m_doc->m_nTriggerSlope, 1);
    EXPECT_EQ(scope.SetTriggerMode(scpi::TriggerMode::kSoftware), "");
    EXPECT_EQ(scope.SetTriggerSlope(scpi::TriggerSlope::kFalling), "");
    EXPECT_EQ(m_doc->m_nTriggerSlope, 0);
    EXPECT_TRUE(m_frame->Action(ID_SLOPE_FALLING)->isChecked());
}

TEST_F(FrameInstrumentTest, PointsGoThroughTheSampleBufferField) {
    FrameInstrument scope = Instrument();
    // Set to 1 first so that the 0 at the end can only come from SetPoints: a remote change has to
    // mark the configuration as changed, as well as reach the document and the text field.
    g_bConfigClean = 1;
    EXPECT_EQ(scope.SetPoints(12345), "");
    EXPECT_EQ(m_doc->m_nSampleCount, 12345u);
    EXPECT_EQ(Text(IDC_SAMPLE_BUFFER), QStringLiteral("12345"));
    EXPECT_EQ(g_bConfigClean, 0);
}

TEST_F(FrameInstrumentTest, ResetPressesDefaultAndHolds) {
    // Running and moving a slider first give Reset something to undo; on an untouched window the
    // checks below could pass without it doing anything.
    m_frame->OnCommand(ID_RUN);
    m_frame->SetSliderPos(IDC_CORRECTION_SLIDER, 250);
    FrameInstrument scope = Instrument();
    EXPECT_EQ(scope.Reset(), "");
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);
    EXPECT_FLOAT_EQ(m_doc->m_fInputCorrection, 1.0f);
    EXPECT_FLOAT_EQ(m_doc->m_fTimeBase, 1.0f);
    EXPECT_FLOAT_EQ(m_doc->m_fYCorrection.load(), 1.0f);
}

// A processed sweep's words carry the fraction of a code its bytes round
// away; a plain sweep's words are its codes times 256.
TEST_F(FrameInstrumentTest, WaveformWordsKeepAProcessedSweepsFraction) {
    FrameInstrument scope = Instrument();
    m_doc->m_nDemoMode = 0;
    uint8_t* capture = m_doc->m_Samples.CaptureBuffer();
    float* wide = m_doc->m_Samples.CaptureWide();
    const float values[] = {0.0f, 100.25f, 254.99f, 17.5f};
    for (int i = 0; i < 4; ++i) {
        wide[i] = values[i];
        capture[i] = static_cast<uint8_t>(std::lround(values[i]));
    }
    m_doc->m_Samples.Publish(4, 3.0f, WideSamples::kValues);
    // Words are the float values times 256 with the rest cut off: 100.25 gives 25664, 254.99 gives
    // 65277 (from 65277.44) and 17.5 gives 4480. The codes come from the rounded bytes instead,
    // where lround takes 17.5 up to 18.
    EXPECT_EQ(scope.WaveformWords(), (std::vector<uint16_t>{0, 25664, 65277, 4480}));
    EXPECT_EQ(scope.WaveformCodes(), (std::vector<uint8_t>{0, 100, 255, 18}));
    // The same bytes go out again, this time published without wide values, so the last word must
    // be 18 * 256 = 4608 and not the 4480 of the processed sweep. The vector WaveformCodes returns
    // lives until the end of this statement, which keeps its iterator valid during the copy.
    std::copy_n(scope.WaveformCodes().begin(), 4, m_doc->m_Samples.CaptureBuffer());
    m_doc->m_Samples.Publish(4, 3.0f);
    EXPECT_EQ(scope.WaveformWords(), (std::vector<uint16_t>{0, 100 << 8, 255 << 8, 18 << 8}));
}

// :CALibrate:SPEed is Tools > "Measure speed again"; :ACQuire:TIMing? reads
// the measured period and the last sweep's judgment.
TEST_F(FrameInstrumentTest, SpeedIsMeasuredThroughTheMenuCommandAndTimingRead) {
    FrameInstrument scope = Instrument();
    m_doc->m_fSamplePeriod = 123.0f;
    // The document keeps the period in microseconds and Timing reports seconds.
    EXPECT_DOUBLE_EQ(scope.Timing().samplePeriod, 123e-6);
    EXPECT_FALSE(scope.Timing().doubtful);
    std::atomic<int64_t> nowNs{0};
    const SweepClock previous = SetSweepClock([&] { return nowNs.load(); });
    m_doc->m_SweepTiming.CaptureBegins(1000);
    nowNs = 200'000'000; // 200 ms for 1000 x 123 us
    m_doc->m_SweepTiming.CaptureEnds();
    // 1000 samples at 123 us should take 123 ms, but the clock showed 200 ms, about 1.6 times as
    // long, so the sweep is judged doubtful.
    m_doc->m_SweepTiming.Judge(1000, 123.0f);
    // The replaced clock reads the local nowNs by reference, so the previous one has to be back
    // before this test returns.
    SetSweepClock(previous);
    EXPECT_TRUE(scope.Timing().doubtful);

    EXPECT_EQ(scope.MeasureSpeed(), "");
    EXPECT_NE(m_doc->m_fSamplePeriod, 123.0f); // the recording port's accesses, timed
    EXPECT_FALSE(scope.Timing().doubtful);     // judged against the old period
}

TEST_F(FrameInstrumentTest, LevelInVoltsFollowsTheScalesOfTheMarker) {
    FrameInstrument scope = Instrument();
    m_frame->OnDefaultSliders();
    m_frame->SetSliderPos(IDC_YBASE_SLIDER, 20); // 2 pixels per code
    EXPECT_EQ(scope.SetTriggerLevel(2.5), "");
    // 2.5 V is code 128, drawn 256 pixels above the baseline.
    EXPECT_EQ(m_doc->m_nTriggerLevel, 256);
    // Reading back undoes the scale: 256 pixels at 2 per code are code 128, and 128 * 5 / 256 is
    // 2.5 V again.
    EXPECT_DOUBLE_EQ(scope.GetTriggerLevel(), 2.5);
    EXPECT_DOUBLE_EQ(scope.MaxTriggerLevel(), 5.0);
}

TEST_F(ScpiServerTest, SecondClientIsToldAndClosedWhileTheFirstKeepsItsSession) {
    auto first = Connect();
    EXPECT_TRUE(Ask(*first, "*IDN?").startsWith("Zephtora,Zephtora,0,"));
    auto second = Connect();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return second->state() == QAbstractSocket::UnconnectedState; }, 20000));
    EXPECT_EQ(second->readAll(), QByteArray(ScpiServer::kBusyMessage));
    // POIN? has no leading colon, so by the SCPI path rule it is read under :ACQ, like the command
    // before it.
    EXPECT_EQ(Ask(*first, ":ACQ:POIN 100;POIN?"), "100\n");
    // Once the first has gone, the next one is served.
    first->disconnectFromHost();
    // The server learns of the disconnect through the event loop. Connecting before it has let the
    // first client go would get the third one the busy message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_server->HasClient(); }, 20000));
    auto third = Connect();
    // The 100 set by the first client is still there for the third: the setting outlives the
    // session that made it.
    EXPECT_EQ(Ask(*third, ":ACQ:POIN?"), "100\n");
}

TEST_F(ScpiServerTest, OverlongLineIsDroppedWithAnErrorAndTheNextLineRuns) {
    auto client = Connect();
    client->write(QByteArray(3 * ScpiServer::kMaxLineLength, 'A'));
    // No newline has been sent before this one, so both writes form a single line of four times
    // the limit. It must leave exactly one error, and its tail must not run as a command, which is
    // why the second :SYST:ERR? finds nothing.
    client->write(QByteArray(ScpiServer::kMaxLineLength, 'B') + "\n");
    EXPECT_TRUE(Ask(*client, ":SYST:ERR?").startsWith("-363,"));
    EXPECT_EQ(Ask(*client, ":SYST:ERR?"), "0,\"No error\"\n");
}

TEST_F(ScpiServerTest, SingleRecordIsOnViewWhenOpcAnswers) {
    auto client = Connect();
    // Only the number is kept, to compare with after the record; a higher generation shows that a
    // new sweep was published.
    const uint64_t before = m_doc->m_Samples.Lock().generation();
    EXPECT_TRUE(
        Ask(*client, ":TRIG:MODE OFF;:ACQ:POIN 500;:SING;*OPC?;:WAV:PRE?").startsWith("1;500,"));
    EXPECT_GT(m_doc->m_Samples.Lock().generation(), before);
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);
    EXPECT_EQ(m_doc->m_nDemoMode, 0);
}

// The record asked for is cut short before it is taken (a tool takes the
// port): it will never come, so the line waiting for it goes on.
TEST_F(ScpiServerTest, OpcAnswersWhenTheRecordAskedForWillNotCome) {
    auto client = Connect();
    // The *OPC? makes sure the settings are through before the generation is read, so that a later
    // change could only come from the :SING below.
    EXPECT_EQ(Ask(*client, ":TRIG:MODE OFF;:ACQ:POIN 500;*OPC?"), "1\n");
    const uint64_t before = m_doc->m_Samples.Lock().generation();
    {
        StartTakenLatch latch(*m_doc);
        client->write(":SING;*OPC?\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return latch.Held(); }, 20000));
        // Claimed while the latch holds the capture at its start, so the record is lost at a known
        // point and not by chance of timing. At the end of the block the claim goes first and the
        // latch after it, in reverse order of declaration.
        PortClaim claim = ClaimPortFromCapture(*m_doc);
        EXPECT_TRUE(claim.Granted());
    }
    EXPECT_EQ(ReadLine(*client), "1\n");
    EXPECT_EQ(m_doc->m_Samples.Lock().generation(), before);
    // *OPC? answers 1 although no record came, so the error queue is where the client learns of
    // the loss and its reason.
    const QByteArray error = Ask(*client, ":SYST:ERR?");
    EXPECT_TRUE(error.startsWith("-230,\"Data corrupt or stale;")) << error.toStdString();
    EXPECT_TRUE(error.contains("the port was taken")) << error.toStdString();
    EXPECT_EQ(Ask(*client, "*IDN?").left(19), "Zephtora,Zephtora,0");
}

// A client that sends its lines and closes its side at once (printf ... | nc -N)
// still gets the answers.
TEST_F(ScpiServerTest, AClientThatHalfClosesAfterItsLinesGetsTheAnswers) {
    auto client = Connect();
    client->write("*IDN?\n");
    ASSERT_TRUE(client->waitForBytesWritten(10000));
    // Shuts down only the sending side, through the native socket, because disconnectFromHost
    // would close both directions. The wait before it matters: bytes still in Qt's buffer could
    // not be sent after SHUT_WR.
    ASSERT_EQ(::shutdown(static_cast<int>(client->socketDescriptor()), SHUT_WR), 0);
    QByteArray answer;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            answer += client->readAll();
            return answer.endsWith('\n') || client->state() == QAbstractSocket::UnconnectedState;
        },
        20000));
    answer += client->readAll();
    EXPECT_TRUE(answer.startsWith("Zephtora,Zephtora,0,")) << answer.toStdString();
}

// A client that sends a burst of queries and goes without reading the
// answers: writing to it fails while its lines are being answered, and the
// server lets it go and serves the next one.
TEST_F(ScpiServerTest, AClientThatGoesWhileAnswersAreOwedIsLetGo) {
    for (int round = 0; round < 5; ++round) {
        auto client = Connect();
        // Without this wait the HasClient check after abort could pass simply because the server
        // had not accepted the client yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_server->HasClient(); }, 20000));
        client->write(QByteArray("*IDN?\n").repeated(2000));
        ASSERT_TRUE(client->waitForBytesWritten(10000));
        client->abort();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_server->HasClient(); }, 20000)) << round;
    }
    auto next = Connect();
    const QByteArray answer = Ask(*next, "*IDN?");
    EXPECT_TRUE(answer.startsWith("Zephtora,Zephtora,0,")) << answer.toStdString();
}

TEST_F(ScpiServerTest, CommandsFromTheNetworkAreRefusedWhileADialogIsOpen) {
    auto client = Connect();
    QDialog dialog(m_frame.get());
    dialog.setModal(true);
    // show() returns at once where exec() would block the test, and the wait below lets the dialog
    // become the active modal widget before a command is sent.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    EXPECT_EQ(Ask(*client, ":TRIG:MODE HARD;:TRIG:MODE?"), "SOFT\n");
    EXPECT_EQ(Ask(*client, ":SYST:ERR?"),
              "-221,\"Settings conflict;a dialog is open in the window\"\n");
}

TEST_F(FrameInstrumentTest, RemoteControlCommandListensAndRemembersIt) {
    CRemoteControl* remote = InstallRemoteControl(*m_frame, *m_doc);
    ASSERT_TRUE(m_frame->Action(ID_REMOTE_CONTROL)->isEnabled());
    // Answers in place of the user: the function edits the setting it is given, and returning true
    // means OK. Port 0 lets the system pick a free port.
    remote->m_promptSetting = [](RemoteControlSetting& setting) {
        EXPECT_FALSE(setting.bEnabled);
        setting = {true, QStringLiteral("127.0.0.1"), 0};
        return true;
    };
    m_frame->OnCommand(ID_REMOTE_CONTROL);
    EXPECT_TRUE(remote->Server().IsListening());
    EXPECT_TRUE(LoadRemoteControlSetting().bEnabled);

    remote->m_promptSetting = [](RemoteControlSetting& setting) {
        EXPECT_TRUE(setting.bEnabled);
        setting.bEnabled = false;
        return true;
    };
    m_frame->OnCommand(ID_REMOTE_CONTROL);
    EXPECT_FALSE(remote->Server().IsListening());
    EXPECT_FALSE(LoadRemoteControlSetting().bEnabled);
}

// A server started for one run (as --listen does) shows where it listens, and
// OK on that keeps the connected client and leaves the profile alone.
TEST_F(ScpiServerTest, OkOnTheRunningSettingKeepsTheClientAndTheProfile) {
    CRemoteControl* remote = InstallRemoteControl(*m_frame, *m_doc);
    ASSERT_TRUE(remote->Listen(QStringLiteral("127.0.0.1"), 0, nullptr));
    // The port the system picked, not the 0 asked for. The prompt must show this one, since OK
    // hands the shown setting back unchanged.
    const quint16 port = remote->Server().Port();
    auto client = Connect(remote->Server().Port());
    EXPECT_EQ(Ask(*client, ":ACQ:POIN 100;POIN?"), "100\n");
    RemoteControlSetting shown;
    remote->m_promptSetting = [&](RemoteControlSetting& setting) {
        shown = setting;
        return true;
    };
    m_frame->OnCommand(ID_REMOTE_CONTROL);
    EXPECT_TRUE(shown.bEnabled);
    EXPECT_EQ(shown.address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(shown.port, port);
    // An answer on the same connection shows that OK did not restart the server.
    EXPECT_EQ(Ask(*client, ":ACQ:POIN?"), "100\n");
    EXPECT_FALSE(LoadRemoteControlSetting().bEnabled);
}

TEST_F(FrameInstrumentTest, AnAddressThatCannotBeUsedIsShownAndNotRemembered) {
    CRemoteControl* remote = InstallRemoteControl(*m_frame, *m_doc);
    remote->m_promptSetting = [](RemoteControlSetting& setting) {
        setting = {true, QStringLiteral("not an address"), 5025};
        return true;
    };
    m_frame->OnCommand(ID_REMOTE_CONTROL);
    EXPECT_FALSE(remote->Server().IsListening());
    EXPECT_FALSE(LoadRemoteControlSetting().bEnabled);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("not an address"), std::string::npos);
}

// One text and what parsing it should give; address and port are compared only where ok is true,
// so refused rows leave them empty and 0.
struct AddressCase {
    const char* text;
    bool ok;
    const char* address;
    uint16_t port;
};

class ListenAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ListenAddressTest, ReadsAddressAndPort) {
    std::string why;
    const auto parsed = scpi::ParseListenAddress(GetParam().text, why);
    ASSERT_EQ(parsed.has_value(), GetParam().ok) << why;
    if (parsed) {
        EXPECT_EQ(parsed->address, GetParam().address);
        EXPECT_EQ(parsed->port, GetParam().port);
    } else {
        EXPECT_FALSE(why.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ListenAddressTest,
    ::testing::Values(AddressCase{"5025", true, "127.0.0.1", 5025},
                      AddressCase{"0.0.0.0:5025", true, "0.0.0.0", 5025},
                      AddressCase{"[::1]:6000", true, "::1", 6000},
                      AddressCase{"0", true, "127.0.0.1", 0}, AddressCase{"65536", false, "", 0},
                      AddressCase{"-1", false, "", 0}, AddressCase{":5025", false, "", 0},
                      AddressCase{"host:", false, "", 0}, AddressCase{"50x", false, "", 0}));

TEST(LoopbackTest, OnlyThisMachinesAddressesCount) {
    EXPECT_TRUE(scpi::IsLoopbackAddress("127.0.0.1"));
    EXPECT_TRUE(scpi::IsLoopbackAddress("::1"));
    EXPECT_TRUE(scpi::IsLoopbackAddress("localhost"));
    EXPECT_TRUE(scpi::IsLoopbackAddress("LocalHost"));
    EXPECT_FALSE(scpi::IsLoopbackAddress("0.0.0.0"));
    EXPECT_FALSE(scpi::IsLoopbackAddress("192.168.1.5"));
}

} // namespace
