/*
 * Lets the same drawing code serve screen and printer: the drawing and mapping calls go through
 * Surface(), which picks the bitmap if one was made and the target otherwise. Construction chooses
 * the surface and clears it, and destruction delivers the result. The target must therefore
 * outlive this object, and a screen paint does not reach it before then.
 */
#pragma once
// The surface a paint draws on: on the screen an off-screen image the size of
// the paint's clip box, copied to the target once when the surface goes; on a
// printer the target itself, so the page stays vector.

#include "display/cdc.h"

class COffscreenDC : public CDC {
  public:
    explicit COffscreenDC(CDC* pTargetDC);
    ~COffscreenDC() override;

    bool IsPrinting() const override { return Surface().IsPrinting(); }
    CRect GetClipBox() const override { return Surface().GetClipBox(); }
    CPoint MoveTo(int x, int y) override { return Surface().MoveTo(x, y); }
    bool LineTo(int x, int y) override { return Surface().LineTo(x, y); }
    // A painter surface keeps the pointer and may still draw held-back lines with the pen during
    // the final copy, so the pen must outlive this object or be replaced first.
    CPen* SelectObject(CPen* pen) override { return Surface().SelectObject(pen); }
    CFont* SelectObject(CFont* font) override { return Surface().SelectObject(font); }
    QColor SetTextColor(QColor color) override { return Surface().SetTextColor(color); }
    QColor SetBkColor(QColor color) override { return Surface().SetBkColor(color); }
    QColor GetBkColor() const override { return Surface().GetBkColor(); }
    int DrawText(const QString& text, const CRect& rect, unsigned format) override {
        return Surface().DrawText(text, rect, format);
    }
    // On a painter surface the colour also stays selected as the background, so a fill changes
    // what later text and pattern gaps are drawn on.
    void FillSolidRect(const CRect& rect, QColor color) override {
        Surface().FillSolidRect(rect, color);
    }
    int GetMapMode() const override { return Surface().GetMapMode(); }
    int SetMapMode(int mode) override { return Surface().SetMapMode(mode); }
    CSize GetWindowExt() const override { return Surface().GetWindowExt(); }
    CSize SetWindowExt(int cx, int cy) override { return Surface().SetWindowExt(cx, cy); }
    CSize GetViewportExt() const override { return Surface().GetViewportExt(); }
    CSize SetViewportExt(int cx, int cy) override { return Surface().SetViewportExt(cx, cy); }
    // Off-screen this moves only the bitmap's mapping. The destructor reads m_rcArea through that
    // mapping, so it must be back as constructed by then.
    CPoint SetWindowOrg(int x, int y) override { return Surface().SetWindowOrg(x, y); }
    CPoint SetViewportOrg(int x, int y) override { return Surface().SetViewportOrg(x, y); }
    void LPtoDP(CRect& rect) const override { Surface().LPtoDP(rect); }
    void DPtoLP(CRect& rect) const override { Surface().DPtoLP(rect); }
    CPoint LPtoDP(CPoint point) const override { return Surface().LPtoDP(point); }
    // At scale 1 with a zero viewport origin, an area starting at (100, 40) gives the offset
    // (-100, -40): logical (130, 50) is image pixel (30, 10).
    QImage* PixelImage(CPoint& offset) override { return Surface().PixelImage(offset); }
    std::unique_ptr<CDC> CreateCompatibleDC(int width, int height) override {
        return Surface().CreateCompatibleDC(width, height);
    }
    void BitBlt(int x, int y, int width, int height, CDC& src, int xSrc, int ySrc) override {
        Surface().BitBlt(x, y, width, height, src, xSrc, ySrc);
    }
    void Flush() override { Surface().Flush(); }
    bool OpenPixels(PixelTarget& target) override { return Surface().OpenPixels(target); }

    const CRect& Area() const { return m_rcArea; }
    bool IsOffscreen() const { return m_bOffscreen; }

  private:
    CDC& Surface() const { return m_pMemDC ? *m_pMemDC : *m_pTargetDC; }

    std::unique_ptr<CDC> m_pMemDC; // the memory surface with its bitmap; null when printing
    CDC* m_pTargetDC;
    CRect m_rcArea;
    bool m_bOffscreen;
};
