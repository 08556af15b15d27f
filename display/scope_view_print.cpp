// Printing and print preview of the scope view: the four overrides and the
// small print loop that calls them.

#include "display/cdc.h"
#include "display/print_info.h"
#include "display/printer_dc.h"
#include "display/scope_view.h"

#include <QAction>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

// One logical unit becomes this many printer units in x and in y.
constexpr int kPrintScale = 6;

// The page is always landscape: the preview's portrait and landscape buttons
// would show a choice that does nothing.
void HideOrientationChoice(QPrintPreviewDialog& preview) {
    for (QAction* action : preview.findChildren<QAction*>()) {
        const QString name = action->objectName();
        const QString text = action->text();
        if (name == QLatin1String("portraitAction") || name == QLatin1String("landscapeAction") ||
            text == QPrintPreviewDialog::tr("Portrait") ||
            text == QPrintPreviewDialog::tr("Landscape"))
            action->setVisible(false);
    }
}

bool ExecPrintDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    // Without a printer installed the dialog still offers "Print to File (PDF)".
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

bool CScopeView::DoPreparePrinting(CPrintInfo* pInfo) {
    if (pInfo->m_bDirect || pInfo->m_bPreview)
        return true;
    if (!pInfo->m_pPrinter)
        return false;
    QPrinter& printer = *pInfo->m_pPrinter;
    const bool accepted =
        m_runPrintDialog ? m_runPrintDialog(printer) : ExecPrintDialog(printer, window());
    if (!accepted)
        return false;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        pInfo->m_nFromPage = printer.fromPage();
        pInfo->m_nToPage = printer.toPage();
    }
    return true;
}

bool CScopeView::OnPreparePrinting(CPrintInfo* pInfo) {
    // No page count is set: page 1 is the only page.
    return DoPreparePrinting(pInfo);
}

void CScopeView::OnBeginPrinting(CDC*, CPrintInfo* pInfo) {
    // The printer surface begins at the first page, so the new orientation
    // applies to it.
    if (pInfo->m_pPrinter)
        pInfo->m_pPrinter->setPageOrientation(QPageLayout::Landscape);
}

void CScopeView::OnPrepareDC(CDC* pDC, CPrintInfo*) {
    pDC->SetMapMode(MM_TEXT);
    pDC->SetWindowOrg(0, 0);
    pDC->SetViewportOrg(0, 0);
}

PrintMapping FitPrintMapping(CSize picture, CSize printable) {
    const bool fits =
        picture.cx * kPrintScale <= printable.cx && picture.cy * kPrintScale <= printable.cy;
    if (fits || picture.cx <= 0 || picture.cy <= 0 || printable.cx <= 0 || printable.cy <= 0)
        return {{1, 1}, {kPrintScale, kPrintScale}};
    // Isotropic: the smaller of the two ratios applies to both directions.
    return {picture, printable};
}

void CScopeView::OnPrint(CDC* pDC, CPrintInfo*) {
    // Still in device units here: the clip box is the printable area.
    const CRect page = pDC->GetClipBox();
    const PrintMapping mapping = FitPrintMapping(CSize{viewport()->width(), viewport()->height()},
                                                 CSize{page.Width(), page.Height()});
    pDC->SetMapMode(MM_ISOTROPIC);
    pDC->SetWindowExt(mapping.windowExt.cx, mapping.windowExt.cy);
    pDC->SetViewportExt(mapping.viewportExt.cx, mapping.viewportExt.cy);
    OnDraw(pDC);
}

void CScopeView::OnEndPrinting(CDC*, CPrintInfo*) {}

bool CScopeView::PrintJob(CPrintInfo& info, CDC& printerDC) {
    if (!OnPreparePrinting(&info))
        return false;
    OnBeginPrinting(&printerDC, &info);
    bool printed = true;
    if (info.AsksForPage(1)) {
        info.m_nCurPage = 1;
        printed = printerDC.StartPage();
        if (printed) {
            OnPrepareDC(&printerDC, &info);
            OnPrint(&printerDC, &info);
            printed = printerDC.EndPage();
        }
    }
    OnEndPrinting(&printerDC, &info);
    const bool ended = printerDC.EndDoc();
    return printed && ended;
}

bool CScopeView::OnFilePrint(QPrinter& printer) {
    CPrintInfo info;
    info.m_pPrinter = &printer;
    // The dialog first: where it sends the page decides how the job runs.
    if (!OnPreparePrinting(&info))
        return false;
    info.m_bDirect = true; // answered already
    const auto print = [&] {
        CPrinterDC dc(&printer);
        return PrintJob(info, dc);
    };
    const bool intoFile =
        printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    if (intoFile && m_printIntoFile)
        return m_printIntoFile(printer, print);
    return print();
}

bool CScopeView::OnFilePrintDirect(QPrinter& printer) {
    CPrintInfo info;
    info.m_pPrinter = &printer;
    info.m_bDirect = true;
    CPrinterDC dc(&printer);
    return PrintJob(info, dc);
}

void CScopeView::PrintPreviewPage(QPrinter* printer) {
    CPrintInfo info;
    info.m_pPrinter = printer;
    info.m_bPreview = true;
    CPrinterDC dc(printer);
    PrintJob(info, dc);
}

void CScopeView::OnFilePrintPreview(QPrinter& printer) {
    QPrintPreviewDialog preview(&printer, window());
    HideOrientationChoice(preview);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* previewPrinter) { PrintPreviewPage(previewPrinter); });
    preview.exec();
}
