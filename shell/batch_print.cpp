// The print of a run without a window: page 1 on the default printer
// (--print) or into a PDF file (--print-to), as File Print would print it.

#include "display/scope_view.h"
#include "shell/batch_run.h"
#include "shell/print_into_file.h"
#include "shell/scope_app.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <string>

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

// The page goes into the atomic writer's temporary, which takes the
// requested name only when the page is complete.
BatchOutcome PrintIntoFile(CScopeView& view, const QString& fileName) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    const PrintIntoFileOutcome outcome =
        ::PrintIntoFile(printer, [&] { return view.OnFilePrintDirect(printer); });
    if (outcome.printed)
        return {};
    return Failure(QStringLiteral("--print-to: cannot write \"%1\": %2")
                       .arg(fileName, QString::fromStdString(outcome.error)));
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
