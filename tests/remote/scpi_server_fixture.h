#pragma once
// A real main window (on a recording port) behind the SCPI instrument, and a
// server in front of it with clients on real sockets, answered by the
// window's event loop.

#include "frame/frame_fixture.h"
#include "remote/frame_instrument.h"
#include "remote/scpi_server.h"

#include <QSettings>
#include <QTcpSocket>
#include <QTest>
#include <memory>

class FrameInstrumentTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        Start();
    }
    FrameInstrument Instrument() { return FrameInstrument(*m_frame, *m_doc); }
};

// A client on a real socket, answered by the window's event loop.
class ScpiServerTest : public FrameInstrumentTest {
  protected:
    void SetUp() override {
        FrameInstrumentTest::SetUp();
        m_server = new ScpiServer(*m_frame, *m_doc);
        ASSERT_TRUE(m_server->Listen(QStringLiteral("127.0.0.1"), 0));
    }
    std::unique_ptr<QTcpSocket> Connect(quint16 port = 0) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), port ? port : m_server->Port());
        EXPECT_TRUE(socket->waitForConnected(10000));
        return socket;
    }
    // One response line (the event loop runs the server meanwhile).
    static QByteArray ReadLine(QTcpSocket& socket, int timeoutMs = 20000) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.canReadLine(); }, timeoutMs));
        return socket.readLine();
    }
    static QByteArray Ask(QTcpSocket& socket, const QByteArray& line, int timeoutMs = 20000) {
        socket.write(line + '\n');
        return ReadLine(socket, timeoutMs);
    }

    ScpiServer* m_server = nullptr; // owned by the frame
};
