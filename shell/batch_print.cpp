// The print of a run without a window: page 1 on the default printer
// (--print) or into a PDF file (--print-to), as File Print would print it.

#include "display/scope_view.h"
#include "shell/batch_run.h"
#include "shell/scope_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// The window's outer size on a screen of this size or larger; the picture is
// printed as the view shows it there, whatever screen this run has.
constexpr int kFullWidth = 1000;
constexpr int kFullHeight = 550;

void SizeAsOnAFullScreen(CMainFrame& frame) {
    const QSize decorations = frame.frameGeometry().size() - frame.geometry().size();
    frame.resize(kFullWidth - decorations.width(), kFullHeight - decorations.height());
    QCoreApplication::processEvents();
    if (QLayout* layout = frame.layout())
        layout->activate();
}

// A temporary file is private to its owner; the page gets the permissions a
// file newly written under that name would get (those of the file it
// replaces).
QFileDevice::Permissions PermissionsForNewFile(const QFileInfo& target) {
    if (target.exists())
        return QFile::permissions(target.absoluteFilePath());
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser |
                                           QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                           QFileDevice::ReadOther | QFileDevice::WriteOther;
#ifndef _WIN32
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (mask & S_IWGRP)
        permissions &= ~QFileDevice::WriteGroup;
    if (mask & S_IRGRP)
        permissions &= ~QFileDevice::ReadGroup;
    if (mask & S_IWOTH)
        permissions &= ~QFileDevice::WriteOther;
    if (mask & S_IROTH)
        permissions &= ~QFileDevice::ReadOther;
#endif
    return permissions;
}

BatchOutcome Failure(const QString& text) {
    return {kExitFailure, text};
}

BatchOutcome PrintOnDefaultPrinter(CScopeView& view) {
    const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
    if (defaultPrinter.isNull())
        return Failure(QStringLiteral(
            "--print: there is no default printer; use --print-to FILE.pdf to print into a file"));
    QPrinter printer(defaultPrinter, QPrinter::HighResolution);
    if (!view.OnFilePrintDirect(printer))
        return Failure(QStringLiteral("--print: the printer \"%1\" did not take the page")
                           .arg(defaultPrinter.printerName()));
    return {};
}

// The page goes into a temporary file beside the requested one, which takes
// its name only when the page is complete.
BatchOutcome PrintIntoFile(CScopeView& view, const QString& fileName) {
    const QFileInfo target(fileName);
    QTemporaryFile partial(
        target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!partial.open())
        return Failure(QStringLiteral("--print-to: cannot write \"%1\": %2")
                           .arg(fileName, partial.errorString()));
    partial.close();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(partial.fileName());
    if (!view.OnFilePrintDirect(printer))
        return Failure(QStringLiteral("--print-to: cannot write \"%1\"").arg(fileName));

    partial.setPermissions(PermissionsForNewFile(target));
    std::error_code error;
    std::filesystem::rename(partial.fileName().toStdString(),
                            target.absoluteFilePath().toStdString(), error);
    if (error)
        return Failure(QStringLiteral("--print-to: cannot write \"%1\": %2")
                           .arg(fileName, QString::fromLocal8Bit(error.message())));
    partial.setAutoRemove(false);
    return {};
}

} // namespace

BatchOutcome BatchPrint(CScopeApp& app, const CommandLineOptions& options) {
    CScopeView* view = app.View();
    CMainFrame* frame = app.MainFrame();
    if (!view || !frame)
        return Failure(QStringLiteral("there is no picture to print"));
    SizeAsOnAFullScreen(*frame);
    if (!options.printTo.isEmpty()) {
        const BatchOutcome outcome = PrintIntoFile(*view, options.printTo);
        if (outcome.status != kExitOk || !options.bPrint)
            return outcome;
    }
    return PrintOnDefaultPrinter(*view);
}
