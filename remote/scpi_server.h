#pragma once
// The SCPI server: a TCP socket (raw SCPI, port 5025 by convention) in front
// of the main window. One client at a time; a second one is told so and
// closed. Lines are bounded; answers are built one at a time, each only
// while the client's unsent output is under a limit, with a turn of the
// window's event loop between them; a client that stops reading, or
// vanishes, is dropped rather than waited for: the scope never blocks on the
// network. A client that ends its side still gets the answers it is owed.

#include "acquisition/document.h"
#include "remote/frame_instrument.h"
#include "remote/scpi_responses.h"
#include "remote/scpi_session.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class CMainFrame;
class CScopeDoc;
class ClientConnection;
class QTcpServer;
class QTimer;

class ScpiServer : public QObject, private CDocumentView, private scpi::Responses {
    Q_OBJECT
  public:
    // The frame owns the server; the document outlives the frame.
    ScpiServer(CMainFrame& frame, CScopeDoc& doc);
    ~ScpiServer() override;

    // Starts listening (stopping any earlier listening first). False with
    // why when the address cannot be used.
    bool Listen(const QString& address, quint16 port, QString* why = nullptr);
    void Close();
    bool IsListening() const;
    // The address and port listened on ("127.0.0.1:5025"), the port as bound.
    QString ListeningOn() const;
    // Whether it listens already where Listen(address, port) would.
    bool IsListeningOn(const QString& address, quint16 port) const;
    // The address listened on, as Listen takes it ("127.0.0.1", "::1").
    QString ListeningAddress() const;
    quint16 Port() const;
    bool HasClient() const { return !m_client.isNull(); }

    // A line may be this long; the rest of a longer one is dropped with an error.
    static constexpr int kMaxLineLength = 4096;
    // Responses a client has not read yet, at most; at it the client is dropped.
    static constexpr qint64 kMaxUnsentBytes = 64 * 1024 * 1024;
    // How long a client that has ended its side is still answered: the
    // record's time-out, as --timeout's default, plus twice the time the
    // sweep takes at the present settings.
    static constexpr int kRecordTimeoutMs = 10000;
    // How often a line that waits for a record looks whether it may go on.
    static constexpr int kWaitCheckMs = 100;
    static constexpr const char* kBusyMessage =
        "Another client is in control of this oscilloscope; one client at a time.\n";

  private:
    // The listener hands a connection here; false when a client is served already.
    bool TakeConnection(intptr_t socket);
    void OnNewConnection();
    void OnReceived(const QByteArray& bytes);
    void OnReadClosed();
    void OnClientGone();
    // Lets the client go now, with whatever it is owed.
    void DropClient();
    // Ends the connection of a client that has ended its side once nothing
    // more is owed to it.
    void FinishIfDone();
    // Runs the session's input from a fresh turn of the event loop.
    void RunSession(const std::function<void(scpi::Session&)>& step);
    void QueueResume();
    void OnUpdate(CDocumentView* sender, long hint) override;
    int RecordTimeoutMs() const;

    // scpi::Responses: the session's answers to the client.
    Flow Ready() override;
    void Write(std::string_view bytes) override;
    void Write(scpi::SharedBytes bytes) override;

    CScopeDoc& m_doc;
    FrameInstrument m_instrument;
    QTcpServer* m_server;
    QTimer* m_waitCheck;
    QTimer* m_endDeadline; // for a client that has ended its side
    QPointer<ClientConnection> m_client;
    // Shared so that a client dropped while its commands run keeps its session
    // until they return.
    std::shared_ptr<scpi::Session> m_session;
    QByteArray m_input;
    bool m_bDiscardingLine = false; // the rest of an over-long line
    bool m_bResumeQueued = false;
    bool m_bAnsweredThisTurn = false;
};
