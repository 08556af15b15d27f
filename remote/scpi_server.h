#pragma once
// The SCPI server: a TCP socket (raw SCPI, port 5025 by convention) in front
// of the main window. One client at a time; a second one is told so and
// closed. Lines are bounded, and a client that stops reading, or vanishes,
// is dropped rather than waited for: the scope never blocks on the network.

#include "acquisition/document.h"
#include "remote/frame_instrument.h"
#include "remote/scpi_session.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class CMainFrame;
class CScopeDoc;
class QTcpServer;
class QTcpSocket;
class QTimer;

class ScpiServer : public QObject, private CDocumentView {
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
    // Responses a client has not read yet, at most; beyond it the client is dropped.
    static constexpr qint64 kMaxUnsentBytes = 64 * 1024 * 1024;
    // How often a line that waits for a record looks whether it may go on.
    static constexpr int kWaitCheckMs = 100;
    static constexpr const char* kBusyMessage =
        "Another client is in control of this oscilloscope; one client at a time.\n";

  private:
    void OnNewConnection();
    void OnReadyRead();
    void OnClientGone();
    void Send(std::string_view text);
    void OnUpdate(CDocumentView* sender, long hint) override;

    CScopeDoc& m_doc;
    FrameInstrument m_instrument;
    QTcpServer* m_server;
    QTimer* m_waitCheck;
    QPointer<QTcpSocket> m_client;
    // Shared so that a client dropped while its commands run keeps its session
    // until they return.
    std::shared_ptr<scpi::Session> m_session;
    QByteArray m_input;
    bool m_bDiscardingLine = false; // the rest of an over-long line
    bool m_bResumeQueued = false;
    bool m_bDropping = false; // the client is being dropped: nothing more is sent
};
