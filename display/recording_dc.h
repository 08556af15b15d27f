#pragma once
// A drawing surface that draws nothing and records every call with its
// arguments and the state it was made in (pen, text colour), so tests can
// check what a paint asked for and in which order.

#include "display/cdc.h"

#include <vector>

struct DCCall {
    enum class Op {
        MoveTo,
        LineTo,
        SelectPen,
        SelectFont,
        SetTextColor,
        SetBkColor,
        DrawText,
        FillSolidRect,
        SetMapMode,
        SetWindowExt,
        SetViewportExt,
        SetWindowOrg,
        SetViewportOrg,
        CreateCompatibleDC,
        BitBlt,
        StartPage,
        EndPage,
        EndDoc,
    };
    Op op = Op::MoveTo;
    int surface = 0; // 0: the target; 1, 2, ...: memory surfaces made from it
    int x = 0;       // point, or the first pair of arguments
    int y = 0;
    CPoint device{}; // MoveTo, LineTo: the point in device units, by the mapping in force
    CRect rect{};    // DrawText, FillSolidRect, BitBlt (x, y, x + w, y + h)
    unsigned format = 0;
    QString text;
    QColor color;     // the text colour in force, or the colour set or filled
    int penStyle = 0; // the pen in force (after a SelectPen: the one selected)
    QColor penColor;
    int fontHeight = 0;
    const void* object = nullptr; // the pen or font selected
};

class CRecordingDC : public CDC {
  public:
    // printing: the surface reports itself as a printer; clip: the clip box (device
    // units, which are logical ones until the mapping is changed).
    explicit CRecordingDC(CRect clip = {0, 0, 32767, 500}, bool printing = false);

    const std::vector<DCCall>& Calls() const { return *m_pLog; }
    std::vector<DCCall> CallsOf(DCCall::Op op) const;
    void Clear() { m_pLog->clear(); }
    CPen* CurrentPen() const { return m_pPen; }
    CFont* CurrentFont() const { return m_pFont; }

    bool IsPrinting() const override { return m_bPrinting; }
    CRect GetClipBox() const override {
        CRect clip = m_rcClip;
        DPtoLP(clip);
        return clip;
    }
    CPoint MoveTo(int x, int y) override;
    bool LineTo(int x, int y) override;
    CPen* SelectObject(CPen* pen) override;
    CFont* SelectObject(CFont* font) override;
    QColor SetTextColor(QColor color) override;
    QColor SetBkColor(QColor color) override;
    QColor GetBkColor() const override { return m_bkColor; }
    int DrawText(const QString& text, const CRect& rect, unsigned format) override;
    void FillSolidRect(const CRect& rect, QColor color) override;
    int SetMapMode(int mode) override;
    CSize SetWindowExt(int cx, int cy) override;
    CSize SetViewportExt(int cx, int cy) override;
    CPoint SetWindowOrg(int x, int y) override;
    CPoint SetViewportOrg(int x, int y) override;
    std::unique_ptr<CDC> CreateCompatibleDC(int width, int height) override;
    void BitBlt(int x, int y, int width, int height, CDC& src, int xSrc, int ySrc) override;
    bool StartPage() override;
    bool EndPage() override;
    bool EndDoc() override;

  private:
    CRecordingDC(std::shared_ptr<std::vector<DCCall>> log, int surface, CRect clip);
    DCCall& Record(DCCall::Op op);

    std::shared_ptr<std::vector<DCCall>> m_pLog;
    std::shared_ptr<int> m_pSurfaceCount;
    int m_nSurface = 0;
    CRect m_rcClip; // device units
    bool m_bPrinting;
    CPen* m_pPen;
    CFont* m_pFont;
    QColor m_textColor = Qt::black;
    QColor m_bkColor = Qt::white;
};
