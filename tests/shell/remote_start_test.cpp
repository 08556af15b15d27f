// The server the profile remembers, started with the window: a port another
// program holds is said in a note beside the window, never in a box that
// holds the start-up.

#include "acquisition/port.h"
#include "acquisition/settings.h"
#include "platform/message_box.h"
#include "platform/priority.h"
#include "platform/recording_port.h"
#include "remote/remote_control.h"
#include "remote/scpi_server.h"
#include "shell/scope_app.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A loopback port held by this process for as long as the object lives.
class HeldPort {
  public:
    // The zeroed address leaves sin_port at 0, so bind lets the kernel pick a free port and
    // getsockname reads the number back. The chain stops at the first step that fails, and m_port
    // then stays 0, which the tests check before they use it.
    HeldPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(m_fd, 1) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    // Closing the descriptor ends the listening and frees the port. A socket that could not be
    // made is -1 and is skipped.
    ~HeldPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Not copyable, since two objects would close the same descriptor.
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int Port() const { return m_port; }

  private:
    int m_fd;
    int m_port = 0;
};

class RememberedServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProcessSettings();
        g_bMeasureSpeedAtStart = 0;
        ASSERT_TRUE(m_dir.isValid());
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        m_previousBackend = GetPortBackend();
        // Answers every box with OK at once and keeps its text, so a box during the start-up shows
        // as an entry in m_boxes and does not wait for a click.
        m_previousHandler = platform::SetMessageBoxHandler(
            [this](void*, const std::string& text, const std::string&, unsigned) {
                m_boxes.push_back(text);
                return platform::kIdOk;
            });
        m_app = std::make_unique<CScopeApp>();
        // Has to be in place before InitInstance runs, so that the start-up works on m_port.
        m_app->m_portAccessStep = [this] {
            SetPortBackend(&m_port);
            return LiveSource{false, "recording port", ""};
        };
        ASSERT_TRUE(m_app->InitInstance());
    }
    void TearDown() override {
        // The application goes first, while the port and the handler that refers to m_boxes are
        // still there. The default setting then overwrites the server the test remembered.
        m_app.reset();
        SaveRemoteControlSetting({});
        SetPortBackend(m_previousBackend);
        platform::SetMessageBoxHandler(m_previousHandler);
        QDir::setCurrent(m_previousDir);
    }

    // Searches the frame's descendants by object name; null when no note was made.
    QMessageBox* Note() const {
        return m_app->MainFrame()->findChild<QMessageBox*>(QStringLiteral("remoteControlNote"));
    }

    // Declared before m_scopedPriorities, which is built from it and has to be destroyed first.
    platform::RecordingPriorityControl m_priorities;
    platform::ScopedPriorityControl m_scopedPriorities{m_priorities};
    QTemporaryDir m_dir;
    platform::RecordingPort m_port;
    std::unique_ptr<CScopeApp> m_app;
    std::vector<std::string> m_boxes;

  private:
    QString m_previousDir;
    platform::PortBackend* m_previousBackend = nullptr;
    platform::MessageBoxHandler m_previousHandler;
};

TEST_F(RememberedServerTest, ATakenPortIsANoteBesideTheWindowAndTheServerStaysOff) {
    // Lives to the end of the test, so the port is still taken when the server tries it.
    const HeldPort held;
    ASSERT_NE(held.Port(), 0);
    const RemoteControlSetting remembered{true, QStringLiteral("127.0.0.1"), held.Port()};
    SaveRemoteControlSetting(remembered);

    StartRememberedServer(*m_app);

    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    QMessageBox* note = Note();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Remote control is off: ")))
        << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QString::number(held.Port()))) << note->text().toStdString();
    EXPECT_FALSE(m_app->RemoteControl()->Server().IsListening());
    // Kept for the next start, when the port may be free again.
    const RemoteControlSetting kept = LoadRemoteControlSetting();
    EXPECT_TRUE(kept.bEnabled);
    EXPECT_EQ(kept.port, held.Port());
}

TEST_F(RememberedServerTest, AFreePortIsListenedOnWithoutANote) {
    int port = 0;
    {
        const HeldPort probe; // a port free once the probe lets it go
        port = probe.Port();
    }
    // A 0 means the probe got no port, and the server would have no known number to listen on.
    ASSERT_NE(port, 0);
    SaveRemoteControlSetting({true, QStringLiteral("127.0.0.1"), port});
    StartRememberedServer(*m_app);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Note(), nullptr);
    EXPECT_TRUE(m_app->RemoteControl()->Server().IsListening());
}

} // namespace
