#pragma once
// What a print job carries from its preparation to its pages.

class QPrinter;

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
