#include "remote/scpi_server.h"

#include "acquisition/scope_doc.h"
#include "frame/main_frame.h"
#include "remote/client_connection.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// Offers each accepted socket to the server first; one it does not take
// becomes an ordinary pending connection (a second client, to be told that
// another is in control).
class ClientListener : public QTcpServer {
  public:
    ClientListener(std::function<bool(intptr_t)> take, QObject* parent)
        : QTcpServer(parent), m_take(std::move(take)) {}

  protected:
    void incomingConnection(qintptr socket) override {
        if (!m_take(static_cast<intptr_t>(socket)))
            QTcpServer::incomingConnection(socket);
    }

  private:
    std::function<bool(intptr_t)> m_take;
};

} // namespace

ScpiServer::ScpiServer(CMainFrame& frame, CScopeDoc& doc)
    : QObject(&frame), m_doc(doc), m_instrument(frame, doc),
      m_server(
          new ClientListener([this](intptr_t socket) { return TakeConnection(socket); }, this)),
      m_waitCheck(new QTimer(this)), m_endDeadline(new QTimer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &ScpiServer::OnNewConnection);
    // A record waited for may be dropped without a repaint (a tool takes the
    // port): a look now and then lets the waiting line go on.
    m_waitCheck->setInterval(kWaitCheckMs);
    connect(m_waitCheck, &QTimer::timeout, this,
            [this] { RunSession([](scpi::Session& session) { session.Resume(); }); });
    m_endDeadline->setSingleShot(true);
    connect(m_endDeadline, &QTimer::timeout, this, &ScpiServer::DropClient);
    m_doc.AddView(this);
}

ScpiServer::~ScpiServer() {
    m_doc.RemoveView(this);
    Close();
}

namespace {

// The host an address of the dialog or the command line names; null when it
// names none.
QHostAddress HostOf(const QString& address) {
    if (address.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress host;
    host.setAddress(address);
    return host;
}

} // namespace

bool ScpiServer::IsListeningOn(const QString& address, quint16 port) const {
    return m_server->isListening() && port != 0 && port == m_server->serverPort() &&
           HostOf(address) == m_server->serverAddress();
}

QString ScpiServer::ListeningAddress() const {
    return m_server->isListening() ? m_server->serverAddress().toString() : QString();
}

bool ScpiServer::Listen(const QString& address, quint16 port, QString* why) {
    Close();
    const QHostAddress host = HostOf(address);
    if (host.isNull()) {
        if (why)
            *why = QStringLiteral("\"%1\" is not an IP address").arg(address);
        return false;
    }
    if (!m_server->listen(host, port)) {
        if (why)
            *why = QStringLiteral("cannot listen on %1:%2: %3")
                       .arg(address)
                       .arg(port)
                       .arg(m_server->errorString());
        return false;
    }
    return true;
}

void ScpiServer::Close() {
    m_server->close();
    DropClient();
}

bool ScpiServer::IsListening() const {
    return m_server->isListening();
}

quint16 ScpiServer::Port() const {
    return m_server->serverPort();
}

QString ScpiServer::ListeningOn() const {
    const QHostAddress host = m_server->serverAddress();
    const QString address = host.protocol() == QAbstractSocket::IPv6Protocol
                                ? QStringLiteral("[%1]").arg(host.toString())
                                : host.toString();
    return QStringLiteral("%1:%2").arg(address).arg(m_server->serverPort());
}

bool ScpiServer::TakeConnection(intptr_t socket) {
    if (m_client)
        return false;
    m_client = new ClientConnection(socket, this);
    m_input.clear();
    m_bDiscardingLine = false;
    scpi::Responses& responses = *this;
    m_session = std::make_shared<scpi::Session>(m_instrument, responses);
    m_waitCheck->start();
    connect(m_client, &ClientConnection::Received, this, &ScpiServer::OnReceived);
    connect(m_client, &ClientConnection::ReadClosed, this, &ScpiServer::OnReadClosed);
    connect(m_client, &ClientConnection::Drained, this, &ScpiServer::FinishIfDone);
    connect(m_client, &ClientConnection::Broken, this, &ScpiServer::OnClientGone);
    connect(m_client, &ClientConnection::Finished, this, &ScpiServer::OnClientGone);
    return true;
}

void ScpiServer::OnNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->write(kBusyMessage);
        socket->disconnectFromHost(); // after the message has gone
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never reads the message is not waited for.
        QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
    }
}

void ScpiServer::RunSession(const std::function<void(scpi::Session&)>& step) {
    // Kept for the call: a client dropped meanwhile takes its session along.
    const std::shared_ptr<scpi::Session> session = m_session;
    if (!session)
        return;
    m_bAnsweredThisTurn = false;
    step(*session);
    FinishIfDone();
}

void ScpiServer::OnReceived(const QByteArray& bytes) {
    m_input += bytes;
    const std::shared_ptr<scpi::Session> session = m_session;
    m_bAnsweredThisTurn = false;
    for (;;) {
        const qsizetype newline = m_input.indexOf('\n');
        if (newline < 0)
            break;
        const QByteArray line = m_input.left(newline);
        m_input.remove(0, newline + 1);
        if (m_bDiscardingLine) {
            m_bDiscardingLine = false;
            continue;
        }
        if (line.size() > kMaxLineLength) {
            session->PushError(scpi::kInputBufferOverrun, "line longer than 4096 bytes");
            continue;
        }
        session->HandleLine(std::string_view(line.constData(), line.size()));
        if (m_session != session || session->Stopped())
            return; // the client was dropped while its commands ran
    }
    if (m_input.size() > kMaxLineLength) {
        // No end in sight: keep nothing of this line, and say so once.
        m_input.clear();
        if (!m_bDiscardingLine)
            session->PushError(scpi::kInputBufferOverrun, "line longer than 4096 bytes");
        m_bDiscardingLine = true;
    }
    FinishIfDone();
}

void ScpiServer::OnReadClosed() {
    // Nothing more will come; what is owed is still answered, for as long as
    // a record may take.
    m_endDeadline->start(RecordTimeoutMs());
    FinishIfDone();
}

int ScpiServer::RecordTimeoutMs() const {
    const double sweepMs = m_doc.m_nSampleCount * static_cast<double>(m_doc.m_fSamplePeriod) / 1e3;
    return kRecordTimeoutMs + static_cast<int>(std::min(2.0 * sweepMs, 1e8));
}

void ScpiServer::FinishIfDone() {
    if (!m_client || !m_client->ReadEnded() || !m_session || m_session->Waiting())
        return;
    m_client->FinishWhenSent();
}

scpi::Responses::Flow ScpiServer::Ready() {
    if (!m_client || m_client->IsBroken())
        return Flow::kStop;
    if (m_client->Unsent() >= kMaxUnsentBytes) {
        // The client stopped reading: let it go now, and nothing more it sent runs.
        DropClient();
        return Flow::kStop;
    }
    if (m_bAnsweredThisTurn) {
        QueueResume(); // the window and the network first
        return Flow::kLater;
    }
    m_bAnsweredThisTurn = true;
    return Flow::kGo;
}

void ScpiServer::Write(std::string_view bytes) {
    if (m_client)
        m_client->Write(bytes);
}

void ScpiServer::Write(scpi::SharedBytes bytes) {
    if (m_client)
        m_client->Write(std::move(bytes));
}

void ScpiServer::DropClient() {
    if (!m_client)
        return;
    m_client->Abort();
    OnClientGone();
}

void ScpiServer::OnClientGone() {
    if (!m_client)
        return;
    ClientConnection* client = m_client;
    m_client = nullptr;
    m_waitCheck->stop();
    m_endDeadline->stop();
    client->disconnect(this);
    client->deleteLater(); // closes the socket, whatever was still queued
    m_session.reset();
    m_input.clear();
}

void ScpiServer::QueueResume() {
    if (m_bResumeQueued)
        return;
    m_bResumeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_bResumeQueued = false;
        RunSession([](scpi::Session& session) { session.Resume(); });
    });
}

void ScpiServer::OnUpdate(CDocumentView*, long) {
    // The record may now be on view. Continue after this repaint request,
    // outside whatever command caused it.
    if (m_session)
        QueueResume();
}
