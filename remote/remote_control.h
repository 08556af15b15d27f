#pragma once
// Tools > "Remote control...": switches the SCPI server on and off in the
// window, on the address and port chosen there; the choice is kept in the
// profile and taken up again at the next start. --listen on the command line
// starts it for one run without changing the profile.

#include <QDialog>
#include <QObject>
#include <QString>
#include <functional>

class CMainFrame;
class CScopeDoc;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class ScpiServer;

struct RemoteControlSetting {
    bool bEnabled = false;
    QString address;
    int port = 0;
};

// The profile's keys.
RemoteControlSetting LoadRemoteControlSetting();
void SaveRemoteControlSetting(const RemoteControlSetting& setting);

class CRemoteControlDlg : public QDialog {
    Q_OBJECT
  public:
    CRemoteControlDlg(const RemoteControlSetting& setting, const QString& status,
                      QWidget* parent = nullptr);
    RemoteControlSetting Setting() const;

    QCheckBox* Enabled() const { return m_enabled; }
    QLineEdit* Address() const { return m_address; }
    QSpinBox* Port() const { return m_port; }
    QLabel* Warning() const { return m_warning; }

  private:
    void UpdateWarning();

    QCheckBox* m_enabled;
    QLineEdit* m_address;
    QSpinBox* m_port;
    QLabel* m_warning;
};

class CRemoteControl : public QObject {
  public:
    // Binds the command on the frame, which owns the result.
    CRemoteControl(CMainFrame& frame, CScopeDoc& doc);

    // For --listen: false with why when the address cannot be used.
    bool Listen(const QString& address, quint16 port, QString* why);
    void OnRemoteControl();

    ScpiServer& Server() const { return *m_pServer; }

    // Asks for the setting; none when cancelled. Tests answer it themselves.
    std::function<bool(RemoteControlSetting&)> m_promptSetting;

  private:
    bool Apply(const RemoteControlSetting& setting);

    CMainFrame& m_frame;
    ScpiServer* m_pServer;
};

CRemoteControl* InstallRemoteControl(CMainFrame& frame, CScopeDoc& doc);
