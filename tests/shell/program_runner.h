#pragma once
// Runs the built program in a scratch directory and collects what it printed.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

enum class ProgramDisplay {
    kNone,       // no display at all, as over a remote shell
    kOffscreen,  // Qt's offscreen platform chosen by the caller
    kUnanswered, // DISPLAY names a display no server answers for
};

struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// workDir: where the program runs (its zephtora.cfg lives there); a fresh
// temporary folder when empty.
inline ProgramRun RunProgram(const QStringList& arguments,
                             ProgramDisplay display = ProgramDisplay::kNone,
                             const QString& workDir = {}, int timeoutMs = 60000) {
    QTemporaryDir scratch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // A test suite started through sudo runs the program as root, not as the
    // user sudo names: that user could not write into the scratch folder.
    for (const char* invoker : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"})
        env.remove(QString::fromLatin1(invoker));
    if (display == ProgramDisplay::kOffscreen)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (display == ProgramDisplay::kUnanswered)
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4917"));
    // The profile settings of a test run stay out of the user's own.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.path());

    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir.isEmpty() ? scratch.path() : workDir);
    process.start(QStringLiteral(ZT_PROGRAM_PATH), arguments);
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("timed out");
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
