#include "remote/scpi_server.h"

#include "acquisition/scope_doc.h"
#include "frame/main_frame.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

ScpiServer::ScpiServer(CMainFrame& frame, CScopeDoc& doc)
    : QObject(&frame), m_doc(doc), m_instrument(frame, doc), m_server(new QTcpServer(this)),
      m_waitCheck(new QTimer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &ScpiServer::OnNewConnection);
    // A record waited for may be dropped without a repaint (a tool takes the
    // port): a look now and then lets the waiting line go on.
    m_waitCheck->setInterval(kWaitCheckMs);
    connect(m_waitCheck, &QTimer::timeout, this, [this] {
        if (const std::shared_ptr<scpi::Session> session = m_session)
            session->Resume();
    });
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
    if (m_client) {
        m_client->abort();
        OnClientGone();
    }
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

void ScpiServer::OnNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_client) {
            socket->write(kBusyMessage);
            socket->disconnectFromHost(); // after the message has gone
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // A peer that never reads the message is not waited for.
            QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
            continue;
        }
        m_client = socket;
        m_input.clear();
        m_bDiscardingLine = false;
        m_bDropping = false;
        m_session = std::make_shared<scpi::Session>(m_instrument,
                                                    [this](std::string_view text) { Send(text); });
        m_waitCheck->start();
        connect(socket, &QTcpSocket::readyRead, this, &ScpiServer::OnReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &ScpiServer::OnClientGone);
        connect(socket, &QTcpSocket::errorOccurred, this, &ScpiServer::OnClientGone);
    }
}

void ScpiServer::OnReadyRead() {
    if (!m_client)
        return;
    m_input += m_client->readAll();
    const std::shared_ptr<scpi::Session> session = m_session;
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
        if (m_session != session)
            return; // the client went away while its commands ran
    }
    if (m_input.size() > kMaxLineLength) {
        // No end in sight: keep nothing of this line, and say so once.
        m_input.clear();
        if (!m_bDiscardingLine)
            session->PushError(scpi::kInputBufferOverrun, "line longer than 4096 bytes");
        m_bDiscardingLine = true;
    }
}

void ScpiServer::Send(std::string_view text) {
    if (!m_client || m_bDropping)
        return;
    m_client->write(text.data(), static_cast<qint64>(text.size()));
    // Out at once: a client that half-closes after its last line would
    // otherwise lose the answer still in the buffer when the end is seen.
    m_client->flush();
    // A peer that has gone makes the flush fail, and the client is let go
    // right there.
    if (!m_client)
        return;
    if (m_client->bytesToWrite() > kMaxUnsentBytes) {
        // The client stopped reading: drop it rather than hold its data,
        // once the command that answered has returned.
        m_bDropping = true;
        QTimer::singleShot(0, m_client.data(), [client = m_client] {
            if (client)
                client->abort();
        });
    }
}

void ScpiServer::OnClientGone() {
    if (!m_client)
        return;
    QTcpSocket* client = m_client;
    m_client = nullptr;
    m_waitCheck->stop();
    client->disconnect(this);
    client->deleteLater();
    m_session.reset();
    m_input.clear();
}

void ScpiServer::OnUpdate(CDocumentView*, long) {
    // The record may now be on view. Continue after this repaint request,
    // outside whatever command caused it.
    if (!m_session || m_bResumeQueued)
        return;
    m_bResumeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_bResumeQueued = false;
        if (const std::shared_ptr<scpi::Session> session = m_session)
            session->Resume();
    });
}
