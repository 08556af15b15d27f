/*
 * Logs drawing calls instead of drawing them. Methods append an entry through Record, stamped with
 * the pen, font and text colour in force, then fill in their own arguments. Mapping calls also go
 * on to CDC, so that later points convert to device coordinates as they would on a real surface.
 * Memory surfaces write to the same log, which keeps the calls of all surfaces in one sequence,
 * told apart by surface number.
 */
#include "display/recording_dc.h"

CRecordingDC::CRecordingDC(CRect clip, bool printing)
    : m_pLog(std::make_shared<std::vector<DCCall>>()), m_pSurfaceCount(std::make_shared<int>(0)),
      m_rcClip(clip), m_bPrinting(printing), m_pPen(StockBlackPen()), m_pFont(StockSystemFont()) {}

// Does not set m_pSurfaceCount; CreateCompatibleDC hands the shared counter over afterwards.
CRecordingDC::CRecordingDC(std::shared_ptr<std::vector<DCCall>> log, int surface, CRect clip)
    : m_pLog(std::move(log)), m_nSurface(surface), m_rcClip(clip), m_bPrinting(false),
      m_pPen(StockBlackPen()), m_pFont(StockSystemFont()) {}

// Returns copies in call order, from every surface that shares the log.
std::vector<DCCall> CRecordingDC::CallsOf(DCCall::Op op) const {
    std::vector<DCCall> calls;
    for (const DCCall& call : *m_pLog)
        if (call.op == op)
            calls.push_back(call);
    return calls;
}

// The reference points into the vector, so it holds only until the next entry is appended: fill it
// in before anything else records.
DCCall& CRecordingDC::Record(DCCall::Op op) {
    DCCall call;
    call.op = op;
    call.surface = m_nSurface;
    call.color = m_textColor;
    call.penStyle = m_pPen->m_nStyle;
    call.penColor = m_pPen->m_color;
    call.fontHeight = m_pFont->m_nHeight;
    m_pLog->push_back(call);
    return m_pLog->back();
}

CPoint CRecordingDC::MoveTo(int x, int y) {
    DCCall& call = Record(DCCall::Op::MoveTo);
    call.x = x;
    call.y = y;
    // Converted now, under the mapping in force at this call; a later change of extents or origin
    // leaves the entry as it is.
    call.device = LPtoDP(CPoint{x, y});
    return {};
}

bool CRecordingDC::LineTo(int x, int y) {
    DCCall& call = Record(DCCall::Op::LineTo);
    call.x = x;
    call.y = y;
    call.device = LPtoDP(CPoint{x, y});
    return true;
}

CPen* CRecordingDC::SelectObject(CPen* pen) {
    CPen* previous = m_pPen;
    // Null selects the stock pen, so m_pPen can be dereferenced in Record. The log keeps the
    // pointer as passed, null included, while the entry's style and colour are already those of
    // the new pen.
    m_pPen = pen ? pen : StockBlackPen();
    Record(DCCall::Op::SelectPen).object = pen;
    return previous;
}

CFont* CRecordingDC::SelectObject(CFont* font) {
    CFont* previous = m_pFont;
    m_pFont = font ? font : StockSystemFont();
    Record(DCCall::Op::SelectFont).object = font;
    return previous;
}

QColor CRecordingDC::SetTextColor(QColor color) {
    // Exchanged before recording, so the entry carries the new colour.
    const QColor previous = std::exchange(m_textColor, color);
    Record(DCCall::Op::SetTextColor);
    return previous;
}

QColor CRecordingDC::SetBkColor(QColor color) {
    const QColor previous = std::exchange(m_bkColor, color);
    // Record has stamped the text colour, which the background colour replaces here.
    Record(DCCall::Op::SetBkColor).color = color;
    return previous;
}

int CRecordingDC::DrawText(const QString& text, const CRect& rect, unsigned format) {
    DCCall& call = Record(DCCall::Op::DrawText);
    call.text = text;
    call.rect = rect;
    call.format = format;
    // No text is laid out: the result is the selected font's height, whatever the text or the
    // rectangle.
    return m_pFont->m_nHeight;
}

void CRecordingDC::FillSolidRect(const CRect& rect, QColor color) {
    // A solid fill leaves its colour behind as the background colour, as in MFC.
    m_bkColor = color;
    DCCall& call = Record(DCCall::Op::FillSolidRect);
    call.rect = rect;
    call.color = color;
}

int CRecordingDC::SetMapMode(int mode) {
    // Recorded before the base class applies it; the mode goes into x.
    Record(DCCall::Op::SetMapMode).x = mode;
    return CDC::SetMapMode(mode);
}

CSize CRecordingDC::SetWindowExt(int cx, int cy) {
    DCCall& call = Record(DCCall::Op::SetWindowExt);
    call.x = cx;
    call.y = cy;
    return CDC::SetWindowExt(cx, cy);
}

CSize CRecordingDC::SetViewportExt(int cx, int cy) {
    DCCall& call = Record(DCCall::Op::SetViewportExt);
    call.x = cx;
    call.y = cy;
    return CDC::SetViewportExt(cx, cy);
}

CPoint CRecordingDC::SetWindowOrg(int x, int y) {
    DCCall& call = Record(DCCall::Op::SetWindowOrg);
    call.x = x;
    call.y = y;
    return CDC::SetWindowOrg(x, y);
}

CPoint CRecordingDC::SetViewportOrg(int x, int y) {
    DCCall& call = Record(DCCall::Op::SetViewportOrg);
    call.x = x;
    call.y = y;
    return CDC::SetViewportOrg(x, y);
}

std::unique_ptr<CDC> CRecordingDC::CreateCompatibleDC(int width, int height) {
    DCCall& call = Record(DCCall::Op::CreateCompatibleDC);
    call.x = width;
    call.y = height;
    // Counted up first, so the first memory surface is number 1.
    const int surface = ++*m_pSurfaceCount;
    auto memory = std::unique_ptr<CRecordingDC>(
        new CRecordingDC(m_pLog, surface, CRect{0, 0, width, height}));
    // Sharing the counter keeps numbers unique even when a memory surface creates another.
    memory->m_pSurfaceCount = m_pSurfaceCount;
    return memory;
}

void CRecordingDC::BitBlt(int x, int y, int width, int height, CDC& /*src*/, int xSrc, int ySrc) {
    DCCall& call = Record(DCCall::Op::BitBlt);
    // The rectangle is the destination and x, y the source corner: a 100 by 50 copy to (10, 20)
    // logs the rectangle 10, 20, 110, 70. The source surface is not logged.
    call.rect = {x, y, x + width, y + height};
    call.x = xSrc;
    call.y = ySrc;
}

// Page and job calls report success without a printer, so the caller's print loop is not stopped
// by them.
bool CRecordingDC::StartPage() {
    Record(DCCall::Op::StartPage);
    return true;
}

bool CRecordingDC::EndPage() {
    Record(DCCall::Op::EndPage);
    return true;
}

bool CRecordingDC::EndDoc() {
    Record(DCCall::Op::EndDoc);
    return true;
}
