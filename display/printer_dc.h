#pragma once
// The drawing layer on a printer (or a print preview). The painter begins on
// the printer at the first page, so whatever the job set on the printer before
// that (orientation above all) applies to page 1: a printer's page layout is
// fixed once its painter is active.

#include "display/painter_dc.h"

#include <memory>

class QPainter;
class QPrinter;

class CPrinterDC : public CPainterDC {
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
    CPrinterDC(QPrinter* printer, std::unique_ptr<QPainter> painter);

    std::unique_ptr<QPainter> m_pPainter;
    QPrinter* m_pPrinter;
    bool m_bStarted = false;
    bool m_bEnded = false;
};
