/*
 * Gives a paint its surface and finishes it: the constructor copies the target's scaling to a
 * bitmap and clears the area to the target's background colour; the destructor copies the bitmap
 * back or, when printing, flushes the target.
 */
#include "display/offscreen_dc.h"

COffscreenDC::COffscreenDC(CDC* pTargetDC)
    : m_pTargetDC(pTargetDC), m_rcArea(pTargetDC->GetClipBox()),
      m_bOffscreen(!pTargetDC->IsPrinting()) {
    if (m_bOffscreen) {
        CRect device = m_rcArea;
        m_pTargetDC->LPtoDP(device);
        m_pMemDC = m_pTargetDC->CreateCompatibleDC(device.Width(), device.Height());
        m_pMemDC->SetMapMode(m_pTargetDC->GetMapMode());
        const CSize windowExt = m_pTargetDC->GetWindowExt();
        const CSize viewportExt = m_pTargetDC->GetViewportExt();
        m_pMemDC->SetWindowExt(windowExt.cx, windowExt.cy);
        m_pMemDC->SetViewportExt(viewportExt.cx, viewportExt.cy);
        m_pTargetDC->DPtoLP(device);
        m_rcArea = device;
        // The clip box's top-left corner lands on the bitmap's first pixel.
        m_pMemDC->SetWindowOrg(m_rcArea.left, m_rcArea.top);
    }
    FillSolidRect(m_rcArea, m_pTargetDC->GetBkColor());
}

COffscreenDC::~COffscreenDC() {
    if (m_bOffscreen) {
        // The memory surface itself is the source, not this wrapper: CPainterDC::BitBlt copies
        // nothing from a CDC that is not a CPainterDC.
        m_pTargetDC->BitBlt(m_rcArea.left, m_rcArea.top, m_rcArea.Width(), m_rcArea.Height(),
                            *m_pMemDC, m_rcArea.left, m_rcArea.top);
    } else {
        m_pTargetDC->Flush();
    }
}
