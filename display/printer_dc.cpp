#include "display/printer_dc.h"

#include <QPrinter>

CPrinterDC::CPrinterDC(QPrinter* printer)
    : CPainterDC(&m_painter, QRect(), true), m_pPrinter(printer) {}

CPrinterDC::~CPrinterDC() {
    EndDoc();
}

bool CPrinterDC::StartPage() {
    if (m_bStarted) {
        Flush();
        return m_pPrinter->newPage();
    }
    if (m_pPrinter->outputFormat() == QPrinter::PdfFormat)
        m_pPrinter->setResolution(kPdfResolution);
    if (!m_painter.begin(m_pPrinter))
        return false;
    m_bStarted = true;
    // The painter's origin is the top left of the printable area. Whatever
    // lies beyond it is cut off, on paper and in the preview alike (labels
    // drawn unclipped would otherwise show beside the preview's sheet).
    const QRect printable = m_pPrinter->pageLayout().paintRectPixels(m_pPrinter->resolution());
    const QRect page(QPoint(0, 0), printable.size());
    m_painter.setClipRect(page);
    PainterBegun(page);
    return true;
}

bool CPrinterDC::EndPage() {
    Flush();
    return m_bStarted;
}

bool CPrinterDC::EndDoc() {
    if (!m_bStarted || m_bEnded)
        return true;
    Flush();
    m_bEnded = true;
    return m_painter.end();
}
