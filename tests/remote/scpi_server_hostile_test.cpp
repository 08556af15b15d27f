// The SCPI server on its failure paths: a line that asks for far more than a
// client reads, a client that ends its side while answers are owed, and a
// single record that never came.

#include "platform/event.h"
#include "scpi_server_fixture.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A field of /proc/self/status in kB ("VmHWM:"), -1 where there is none.
long StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    long value = -1;
    while (status >> name) {
        if (name == field && status >> value)
            return value;
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// Starts the peak (VmHWM) afresh from the present use; false where the
// system does not allow it.
bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

// Reads until the server ends the connection.
QByteArray ReadToEnd(QTcpSocket& socket) {
    QByteArray all;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            all += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        20000));
    return all + socket.readAll();
}

// One line of 682 waveform queries (4096 bytes) against a sweep of a million
// samples, from a client that reads none of it: the answers are built one at
// a time and only while less than the limit waits for the client, so the
// client is dropped at the limit without the answers ever costing more than a
// few sweeps, and the next client is served at once.
TEST_F(ScpiServerTest, ALineOfWaveformQueriesThatIsNotReadCostsLittleAndEndsAtTheLimit) {
    auto first = Connect();
    // A million samples take a while under the sanitizers.
    ASSERT_EQ(Ask(*first, ":TRIG:MODE OFF;:ACQ:POIN 1000000;:SING;*OPC?", 120000), "1\n");
    m_port.ClearLog();
    // The client reads no more than this from now on.
    first->setReadBufferSize(64 * 1024);
    QByteArray line = ":WAV:DATA?";
    while (line.size() + 6 <= ScpiServer::kMaxLineLength)
        line += ";DATA?";
    ASSERT_EQ(line.size(), ScpiServer::kMaxLineLength);

    // Turns of the event loop while the line runs: the window's own.
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&turns] { ++turns; });
    turn.start(0);

    const bool peakReset = ResetPeakMemory();
    const long idleKb = StatusKb(peakReset ? "VmRSS:" : "VmHWM:");
    QElapsedTimer clock;
    clock.start();
    first->write(line + '\n');
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_server->HasClient(); }, 60000));
    const qint64 dropMs = clock.elapsed();
    turn.stop();
    // At least one turn for each answer that filled the limit.
    EXPECT_GE(turns, ScpiServer::kMaxUnsentBytes / (1 << 20) / 2);

    auto second = Connect();
    QElapsedTimer asked;
    asked.start();
    EXPECT_TRUE(Ask(*second, "*IDN?").startsWith("Zephtora,Zephtora,0,"));
    const qint64 answerMs = asked.elapsed();
    const long growthKb = StatusKb("VmHWM:") - idleKb;

    std::printf("hostile line: dropped after %lld ms and %d turns of the event loop, peak growth "
                "%ld kB above idle (%s), next client's *IDN? answered in %lld ms\n",
                static_cast<long long>(dropMs), turns, growthKb,
                peakReset ? "peak reset before" : "peaks compared",
                static_cast<long long>(answerMs));
    RecordProperty("peak_growth_kb", std::to_string(growthKb));
    RecordProperty("next_client_answer_ms", std::to_string(answerMs));
    EXPECT_LT(answerMs, 1000);
    // The sanitizers keep freed memory in quarantine: the figure is ours only
    // without them.
    if (!kSanitized && idleKb > 0) {
        EXPECT_LT(growthKb, 50 * 1024);
    }
    // The first client's connection was ended.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            first->readAll();
            return first->state() == QAbstractSocket::UnconnectedState;
        },
        20000));
}

// Answers streamed piece by piece arrive whole and in order for a client
// that reads them.
TEST_F(ScpiServerTest, AReadingClientGetsEveryAnswerOfALongLineWhole) {
    // More than the system's socket buffers take at once.
    constexpr int kPoints = 300000;
    auto client = Connect();
    ASSERT_EQ(Ask(*client, ":TRIG:MODE OFF;:ACQ:POIN 300000;:SING;*OPC?", 60000), "1\n");
    const QByteArray codes = [&] {
        const auto samples = m_doc->m_Samples.Lock();
        return QByteArray(reinterpret_cast<const char*>(samples.data()), kPoints);
    }();
    client->write(":WAV:DATA?;:WAV:PRE?;DATA?\n");
    const QByteArray block = "#6300000" + codes;
    QByteArray all;
    const qsizetype expected = 2 * block.size() + 2;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            all += client->readAll();
            return all.size() >= expected && all.endsWith('\n');
        },
        20000));
    ASSERT_TRUE(all.startsWith(block + ";300000,"));
    EXPECT_TRUE(all.endsWith(";" + block + "\n"));
    EXPECT_EQ(Ask(*client, "*IDN?").left(19), "Zephtora,Zephtora,0");
}

// A client that sends :SINGle;*OPC? and ends its side at once (printf ... |
// nc -N) gets the answer when the record is on view; then the server closes.
TEST_F(ScpiServerTest, AClientThatEndsItsSideIsAnsweredOnceTheRecordComes) {
    auto client = Connect();
    ASSERT_EQ(Ask(*client, ":TRIG:MODE OFF;:ACQ:POIN 500;:STOP;*OPC?"), "1\n");
    ASSERT_EQ(platform::WaitForSingleObject(m_doc->m_hIdleEvent, 20000), platform::kWaitObject0);
    // The record's sweep waits until the server has seen the end.
    std::atomic<bool> release{false};
    m_port.m_onAccess = [&release](const platform::PortAccess&) {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    client->write(":SING;*OPC?;:WAV:PRE?\n");
    ASSERT_TRUE(client->waitForBytesWritten(10000));
    ASSERT_EQ(::shutdown(static_cast<int>(client->socketDescriptor()), SHUT_WR), 0);
    QTest::qWait(300); // the server reads the line and the end
    EXPECT_TRUE(m_server->HasClient());
    release = true;
    const QByteArray answer = ReadToEnd(*client);
    EXPECT_TRUE(answer.startsWith("1;500,")) << answer.toStdString();
    EXPECT_EQ(answer.count('\n'), 1) << answer.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_server->HasClient(); }, 20000));
    m_port.m_onAccess = nullptr;
    // The next client is served.
    auto next = Connect();
    EXPECT_EQ(Ask(*next, ":ACQ:POIN?"), "500\n");
}

// A single record that publishes nothing (an empty sweep): *OPC? completes,
// the error queue says the record was not taken and why, and the preamble
// still describes the sweep on view.
TEST_F(ScpiServerTest, AnEmptySingleRecordIsAnErrorAndTheSweepOnViewStays) {
    auto client = Connect();
    ASSERT_EQ(Ask(*client, ":TRIG:MODE OFF;:ACQ:POIN 1234;:SING;*OPC?"), "1\n");
    const QByteArray answer = Ask(*client, ":ACQ:POIN 0;:SING;*OPC?;:WAV:PRE?;:SYST:ERR?");
    EXPECT_TRUE(answer.startsWith("1;1234,")) << answer.toStdString();
    EXPECT_TRUE(answer.contains(";-230,\"Data corrupt or stale;")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("the sweep is empty")) << answer.toStdString();
    EXPECT_EQ(Ask(*client, ":SYST:ERR?"), "0,\"No error\"\n");
}

} // namespace
