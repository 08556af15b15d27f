#pragma once
// Runs the built program in a scratch directory and collects what it printed.

#include "program_paths.h"
#include "support/program_environment.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// workDir: where the program runs (its zephtora.cfg lives there); a fresh
// temporary folder when empty. inChild runs in the child between fork and
// exec (limits, signal dispositions: async-signal-safe calls only).
inline ProgramRun RunProgram(const QStringList& arguments,
                             ProgramDisplay display = ProgramDisplay::kNone,
                             const QString& workDir = {}, int timeoutMs = 60000,
                             const std::function<void()>& inChild = {}) {
    QTemporaryDir scratch;
    const ProgramEnvironment environment(display);
    QProcess process;
    environment.ApplyTo(process);
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.setWorkingDirectory(workDir.isEmpty() ? scratch.path() : workDir);
    process.start(ProgramPath(), arguments);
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
