/*
 * Moves bytes between one non-blocking client socket and the Qt event loop. Write queues a piece
 * and tries to send at once; what the system refuses stays queued, and the write notifier resumes
 * it through SendQueued. Reads arrive through the read notifier and go out as signals. An ending
 * goes through CloseSocket, whether by Break on failure, by Abort, by EndIfFinishing once the
 * queue is empty, or by destruction.
 */
#include "remote/client_connection.h"

#include "remote/client_socket.h"

#include <QSocketNotifier>
#include <QTimer>
#include <array>

namespace {

// Read at most this much per notification, so that one client flooding the
// socket still leaves the window its turns.
constexpr std::size_t kReadChunk = 64 * 1024;

} // namespace

const char* ClientConnection::Piece::Data() const {
    return (shared ? reinterpret_cast<const char*>(shared->data()) : text.data()) + offset;
}

std::size_t ClientConnection::Piece::Size() const {
    return (shared ? shared->size() : text.size()) - offset;
}

ClientConnection::ClientConnection(intptr_t socket, QObject* parent)
    : QObject(parent), m_socket(socket),
      m_readNotifier(new QSocketNotifier(socket, QSocketNotifier::Read, this)),
      m_writeNotifier(new QSocketNotifier(socket, QSocketNotifier::Write, this)) {
    // A socket with room to send would otherwise wake the event loop again and again.
    m_writeNotifier->setEnabled(false); // only while something waits to go
    connect(m_readNotifier, &QSocketNotifier::activated, this, &ClientConnection::OnReadable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &ClientConnection::OnWritable);
    if (!client_socket::Prepare(socket))
        Break();
}

ClientConnection::~ClientConnection() {
    CloseSocket();
}

void ClientConnection::CloseSocket(bool reset) {
    if (m_bClosed)
        return;
    m_bClosed = true;
    // The notifiers stop before the socket is closed, so they do not go on watching a descriptor
    // that is no longer ours.
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    if (reset)
        client_socket::CloseAndReset(m_socket);
    else
        client_socket::Close(m_socket);
}

// Emits neither Broken nor Finished; later writes are ignored because the connection is closed.
void ClientConnection::Abort() {
    m_queue.clear();
    m_nUnsent = 0;
    CloseSocket(true);
}

void ClientConnection::Write(std::string_view bytes) {
    if (m_bBroken || m_bClosed || bytes.empty())
        return;
    // Small answers and separators join the text piece at the end.
    if (!m_queue.empty() && !m_queue.back().shared)
        m_queue.back().text.append(bytes);
    else
        m_queue.push_back(Piece{std::string(bytes), nullptr, 0});
    // Counted before sending, since SendQueued subtracts what goes out. Appending to a partly sent
    // piece is fine, as its offset is an index and Data finds the pointer afresh.
    m_nUnsent += static_cast<qint64>(bytes.size());
    SendQueued();
}

void ClientConnection::Write(scpi::SharedBytes bytes) {
    if (m_bBroken || m_bClosed || !bytes || bytes->empty())
        return;
    m_nUnsent += static_cast<qint64>(bytes->size());
    m_queue.push_back(Piece{{}, std::move(bytes), 0});
    SendQueued();
}

bool ClientConnection::SendQueued() {
    while (!m_queue.empty()) {
        Piece& piece = m_queue.front();
        const long long sent = client_socket::Send(m_socket, piece.Data(), piece.Size());
        if (sent == client_socket::kFailed) {
            // Break empties the queue, so piece must not be used after this call.
            Break();
            return false;
        }
        if (sent == client_socket::kWouldBlock) {
            m_writeNotifier->setEnabled(true);
            return true;
        }
        // If 60 of 100 bytes are taken, the offset becomes 60 and the piece stays in front with 40
        // left.
        piece.offset += static_cast<std::size_t>(sent);
        m_nUnsent -= sent;
        if (piece.Size() == 0)
            m_queue.pop_front();
    }
    m_writeNotifier->setEnabled(false);
    return true;
}

void ClientConnection::OnWritable() {
    if (!SendQueued() || !m_queue.empty())
        return;
    emit Drained();
    // A slot on Drained may have written more, so the queue is checked again before the connection
    // ends.
    EndIfFinishing();
}

void ClientConnection::OnReadable() {
    std::array<char, kReadChunk> buffer;
    const long long received = client_socket::Receive(m_socket, buffer.data(), buffer.size());
    if (received == client_socket::kWouldBlock)
        return;
    if (received == client_socket::kFailed) {
        Break();
        return;
    }
    // The notifier has to go off because an ended stream stays readable and would report it
    // endlessly.
    if (received == 0) {
        // The client ended its side; what it is owed may still go.
        m_readNotifier->setEnabled(false);
        m_bReadEnded = true;
        emit ReadClosed();
        return;
    }
    emit Received(QByteArray(buffer.data(), static_cast<qsizetype>(received)));
}

void ClientConnection::Break() {
    if (m_bBroken)
        return;
    // Set first, so that Broken is scheduled only once however many failures follow.
    m_bBroken = true;
    m_queue.clear();
    m_nUnsent = 0;
    CloseSocket();
    // Said from the event loop: whoever wrote is not called back inside its write.
    QTimer::singleShot(0, this, &ClientConnection::Broken);
}

void ClientConnection::FinishWhenSent() {
    if (m_bBroken || m_bFinishing)
        return;
    m_bFinishing = true;
    // With nothing queued no writable notification will come, so the ending is scheduled here;
    // otherwise OnWritable brings it about.
    if (m_queue.empty())
        QTimer::singleShot(0, this, &ClientConnection::EndIfFinishing);
}

void ClientConnection::EndIfFinishing() {
    if (!m_bFinishing || m_bBroken || m_bClosed || !m_queue.empty())
        return;
    client_socket::EndSending(m_socket);
    CloseSocket();
    emit Finished();
}
