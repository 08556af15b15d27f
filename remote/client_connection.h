#pragma once
// One client's TCP connection, on the socket the listener accepted: what the
// client sends comes out as it arrives, and what is written to it waits in a
// queue of its own until the system takes it. The client may end its side
// and still be answered: the connection ends only when the server ends it,
// or when it breaks.

#include "remote/scpi_responses.h"

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

class QSocketNotifier;

class ClientConnection : public QObject {
    Q_OBJECT
  public:
    // Takes the socket over; it is closed with the connection.
    ClientConnection(intptr_t socket, QObject* parent);
    ~ClientConnection() override;

    // Queues bytes and sends what the system takes now.
    void Write(std::string_view bytes);
    void Write(scpi::SharedBytes bytes);
    // Bytes queued that the system has not taken yet.
    qint64 Unsent() const { return m_nUnsent; }
    // The client has ended its side: nothing more will arrive.
    bool ReadEnded() const { return m_bReadEnded; }
    // The connection broke (its Broken signal is on its way).
    bool IsBroken() const { return m_bBroken; }
    // Ends this side once everything queued has been taken by the system;
    // Finished follows.
    void FinishWhenSent();
    // Ends the connection now: whatever is queued, here or in the system, is
    // thrown away.
    void Abort();

  signals:
    void Received(const QByteArray& bytes);
    // The client ended its side.
    void ReadClosed();
    // Everything queued has been taken by the system.
    void Drained();
    // The connection is over: broken, or finished as asked. Never emitted
    // from inside Write or FinishWhenSent.
    void Broken();
    void Finished();

  private:
    // A queued piece: text of our own, or shared bytes (a waveform).
    struct Piece {
        std::string text;
        scpi::SharedBytes shared;
        std::size_t offset = 0;
        const char* Data() const;
        std::size_t Size() const;
    };

    void OnReadable();
    void OnWritable();
    // Sends what the system takes; false when the connection broke.
    bool SendQueued();
    void Break();
    void EndIfFinishing();
    void CloseSocket(bool reset = false);

    intptr_t m_socket;
    QSocketNotifier* m_readNotifier;
    QSocketNotifier* m_writeNotifier;
    std::deque<Piece> m_queue;
    qint64 m_nUnsent = 0;
    bool m_bReadEnded = false;
    bool m_bBroken = false;
    bool m_bFinishing = false;
    bool m_bClosed = false;
};
