/*
 * Connects the remote-control dialog, the stored profile and the SCPI server. The menu command
 * loads the profile, replaces it with the server's live state where it is listening, and hands the
 * setting to m_promptSetting. A changed setting goes to Apply(), which closes the server or makes
 * it listen, and it is saved only if that succeeds. Listen() reaches the server directly and
 * leaves the profile alone.
 */
#include "remote/remote_control.h"

#include "frame/main_frame.h"
#include "platform/message_box.h"
#include "remote/listen_address.h"
#include "remote/scpi_server.h"
#include "resources/ids.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kEnabledKey = QStringLiteral("Remote/Enabled");
const QString kAddressKey = QStringLiteral("Remote/Address");
const QString kPortKey = QStringLiteral("Remote/Port");

} // namespace

RemoteControlSetting LoadRemoteControlSetting() {
    QSettings profile;
    RemoteControlSetting setting;
    setting.bEnabled = profile.value(kEnabledKey, false).toBool();
    setting.address =
        profile.value(kAddressKey, QString::fromUtf8(scpi::kDefaultListenAddress)).toString();
    // Text that is not a number converts to 0, so the range check below replaces it with the
    // default port as well.
    setting.port = profile.value(kPortKey, scpi::kDefaultScpiPort).toInt();
    if (setting.port < 1 || setting.port > 65535)
        setting.port = scpi::kDefaultScpiPort;
    return setting;
}

void SaveRemoteControlSetting(const RemoteControlSetting& setting) {
    QSettings profile;
    profile.setValue(kEnabledKey, setting.bEnabled);
    profile.setValue(kAddressKey, setting.address);
    profile.setValue(kPortKey, setting.port);
}

CRemoteControlDlg::CRemoteControlDlg(const RemoteControlSetting& setting, const QString& status,
                                     QWidget* parent)
    : QDialog(parent), m_enabled(new QCheckBox(QStringLiteral("Accept SCPI commands over the "
                                                              "network"))),
      m_address(new QLineEdit(setting.address)), m_port(new QSpinBox), m_warning(new QLabel) {
    setWindowTitle(QStringLiteral("Remote control"));
    m_enabled->setChecked(setting.bEnabled);
    m_port->setRange(1, 65535);
    m_port->setValue(setting.port);
    m_warning->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Address:"), m_address);
    form->addRow(QStringLiteral("Port:"), m_port);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
    layout->addLayout(form);
    layout->addWidget(m_warning);
    layout->addWidget(new QLabel(status));
    layout->addWidget(buttons);
    // The address was put into the field by its constructor, before this connection existed, so
    // UpdateWarning() is called once by hand to fill the label.
    connect(m_address, &QLineEdit::textChanged, this, &CRemoteControlDlg::UpdateWarning);
    UpdateWarning();
}

RemoteControlSetting CRemoteControlDlg::Setting() const {
    // The address is trimmed just as UpdateWarning() trims it, so the warning shown was judged on
    // the same text that is returned.
    return {m_enabled->isChecked(), m_address->text().trimmed(), m_port->value()};
}

void CRemoteControlDlg::UpdateWarning() {
    const bool loopback = scpi::IsLoopbackAddress(m_address->text().trimmed().toStdString());
    m_warning->setText(loopback ? QStringLiteral("Only programs on this computer can connect.")
                                : QStringLiteral("Anyone who can reach this address can control "
                                                 "the oscilloscope."));
}

CRemoteControl::CRemoteControl(CMainFrame& frame, CScopeDoc& doc)
    : QObject(&frame), m_frame(frame), m_pServer(new ScpiServer(frame, doc)) {
    // The prompt edits the caller's setting in place, and only after OK; on Cancel it is left
    // untouched. The status line is built on each call, so it shows the server's state as the
    // dialog opens.
    m_promptSetting = [this](RemoteControlSetting& setting) {
        const QString status =
            m_pServer->IsListening()
                ? QStringLiteral("Listening on %1.").arg(m_pServer->ListeningOn())
                : QStringLiteral("Not listening.");
        CRemoteControlDlg dialog(setting, status, &m_frame);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        setting = dialog.Setting();
        return true;
    };
    frame.SetCommandHandler(ids::ID_REMOTE_CONTROL, [this] { OnRemoteControl(); });
}

bool CRemoteControl::Listen(const QString& address, quint16 port, QString* why) {
    return m_pServer->Listen(address, port, why);
}

// True means the server is now in the state asked for, which is what lets OnRemoteControl() save
// the setting. Switching off always succeeds; a failed Listen() is shown to the user and returns
// false.
bool CRemoteControl::Apply(const RemoteControlSetting& setting) {
    if (!setting.bEnabled) {
        m_pServer->Close();
        return true;
    }
    // Listening there already: the connected client keeps its session.
    if (m_pServer->IsListeningOn(setting.address, static_cast<quint16>(setting.port)))
        return true;
    QString why;
    if (Listen(setting.address, static_cast<quint16>(setting.port), &why))
        return true;
    platform::ShowMessageBox(&m_frame, ("Remote control: " + why).toStdString(), platform::kAppName,
                             platform::kMbIconExclamation);
    return false;
}

void CRemoteControl::OnRemoteControl() {
    RemoteControlSetting setting = LoadRemoteControlSetting();
    // The tick shows what the server does now, not what the profile says. If the profile has it
    // enabled but the server is not listening, the box starts clear, and ticking it counts as a
    // change that Apply() carries out.
    setting.bEnabled = m_pServer->IsListening();
    // The dialog starts from where it listens now (--listen may differ from
    // the profile), and OK on that changes nothing, the profile included.
    if (setting.bEnabled) {
        setting.address = m_pServer->ListeningAddress();
        setting.port = m_pServer->Port();
    }
    const RemoteControlSetting running = setting;
    if (!m_promptSetting(setting))
        return;
    if (setting.bEnabled == running.bEnabled && setting.address == running.address &&
        setting.port == running.port)
        return;
    // Only a setting that works is remembered for the next start.
    if (Apply(setting))
        SaveRemoteControlSetting(setting);
}

// The object makes the frame its QObject parent, so the frame deletes it and the caller must not.
CRemoteControl* InstallRemoteControl(CMainFrame& frame, CScopeDoc& doc) {
    return new CRemoteControl(frame, doc);
}
