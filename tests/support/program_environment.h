#pragma once
// The environment of every program a test starts. The test's own, with the
// display chosen, and an empty profile of the program's own: XDG_CONFIG_HOME
// in a fresh folder that goes with this object. QSettings::setPath in the
// tests' main moves only the test process's profile; a child process reads
// its profile from its environment, and without this it would read (and
// change) the real user's: a remembered server port, a remembered source.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

enum class ProgramDisplay {
    kNone,       // no display at all, as over a remote shell
    kOffscreen,  // Qt's offscreen platform chosen by the caller
    kUnanswered, // DISPLAY names a display no server answers for
};

class ProgramEnvironment {
  public:
    explicit ProgramEnvironment(ProgramDisplay display = ProgramDisplay::kNone)
        : m_env(QProcessEnvironment::systemEnvironment()) {
        m_env.remove(QStringLiteral("DISPLAY"));
        m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // A suite started through sudo runs the program as root, not as the
        // user sudo names: that user could not write into the scratch folder.
        for (const char* invoker : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"})
            m_env.remove(QString::fromLatin1(invoker));
        if (display == ProgramDisplay::kOffscreen)
            m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (display == ProgramDisplay::kUnanswered)
            m_env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4917"));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_profile.path());
    }
    ProgramEnvironment(const ProgramEnvironment&) = delete;
    ProgramEnvironment& operator=(const ProgramEnvironment&) = delete;

    bool IsValid() const { return m_profile.isValid(); }
    const QProcessEnvironment& Environment() const { return m_env; }
    void ApplyTo(QProcess& process) const { process.setProcessEnvironment(m_env); }

    // The program's profile file as it will read it (QSettings' native
    // format under XDG_CONFIG_HOME), for a test that starts it with settings:
    // QSettings(ProfileFile(), QSettings::IniFormat) writes it.
    QString ProfileFile() const {
        return m_profile.filePath(
            QStringLiteral("Local AppWizard-Generated Applications/Zephtora.conf"));
    }

  private:
    QTemporaryDir m_profile;
    QProcessEnvironment m_env;
};
