#pragma once
// The drawing layer on a printer (or a print preview). The painter begins on
// the printer at the first page, so whatever the job set on the printer before
// that (orientation above all) applies to page 1: a printer's page layout is
// fixed once its painter is active.

#include "display/painter_dc.h"

#include <QPainter>

class QPrinter;

// Holds the painter for CPrinterDC: as a base listed first it is made before
// the drawing layer over it and goes after it.
struct PrinterPainter {
    QPainter m_painter;
};

class CPrinterDC : private PrinterPainter, public CPainterDC {
  public:
    explicit CPrinterDC(QPrinter* printer);
    ~CPrinterDC() override;

    // The first page begins the job: PDF output is set to 600 dots per inch,
    // so a view pixel, six printer units, is a hundredth of an inch.
    bool StartPage() override;
    bool EndPage() override;
    // Ends the job; false when the printer or the file failed.
    bool EndDoc() override;

    static constexpr int kPdfResolution = 600;

  private:
    QPrinter* m_pPrinter;
    bool m_bStarted = false;
    bool m_bEnded = false;
};
