#pragma once
// What a print job carries from its preparation to its pages.

#include "display/geometry.h"

class QPrinter;

// How a print maps the view's picture onto the page: MM_ISOTROPIC with these
// extents. Six printer units per view pixel whenever the picture fits the
// printable area; a larger picture is scaled down uniformly until it fits,
// so nothing of it is lost on paper.
struct PrintMapping {
    CSize windowExt;
    CSize viewportExt;
};
PrintMapping FitPrintMapping(CSize picture, CSize printable);

struct CPrintInfo {
    // The job's printer with the choices of its dialog or set-up; null when
    // the surface is not a printer of ours (then its orientation stays).
    QPrinter* m_pPrinter = nullptr;
    // Printed on the default printer's settings, without the dialog.
    bool m_bDirect = false;
    // Drawn into the print preview.
    bool m_bPreview = false;
    // The pages asked for; m_nToPage 0 means to the end.
    int m_nFromPage = 1;
    int m_nToPage = 0;
    int m_nCurPage = 1;

    bool AsksForPage(int page) const {
        return page >= m_nFromPage && (m_nToPage == 0 || page <= m_nToPage);
    }
};
