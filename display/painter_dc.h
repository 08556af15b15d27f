#pragma once
// The drawing layer over a QPainter: the window, an off-screen image or a
// printer. Consecutive LineTo calls in one pen go to the painter as one
// polyline; segments wholly outside the clip box are not drawn at all.

#include "display/cdc.h"
#include "display/line_raster.h"
#include "display/row_order_raster.h"

#include <QImage>
#include <QPolygon>
#include <utility>

class QPainter;

class CPainterDC : public CDC {
  public:
    // deviceClip: the part of the device that needs painting, in device pixels.
    CPainterDC(QPainter* painter, const QRect& deviceClip, bool printing);
    ~CPainterDC() override;

    // Off: every LineTo is drawn on its own (the reference the batching is
    // checked against).
    void SetBatching(bool on) { m_bBatching = on; }

    bool IsPrinting() const override { return m_bPrinting; }
    CRect GetClipBox() const override;

    CPoint MoveTo(int x, int y) override;
    bool LineTo(int x, int y) override;
    CPen* SelectObject(CPen* pen) override;
    CFont* SelectObject(CFont* font) override;
    QColor SetTextColor(QColor color) override;
    QColor SetBkColor(QColor color) override;
    QColor GetBkColor() const override { return m_bkColor; }
    int DrawText(const QString& text, const CRect& rect, unsigned format) override;
    void FillSolidRect(const CRect& rect, QColor color) override;

    std::unique_ptr<CDC> CreateCompatibleDC(int width, int height) override;
    void BitBlt(int x, int y, int width, int height, CDC& src, int xSrc, int ySrc) override;
    void Flush() override;

    // The image behind a memory surface, null for any other.
    virtual const QImage* Image() const { return nullptr; }

  protected:
    QPainter* Painter() const { return m_pPainter; }
    // Draws the polyline gathered so far (what a move of the current
    // position ends), leaving anything else a surface holds back.
    void FlushPolyline();
    void MapChanged() override { ApplyTransform(); }
    // For a surface whose painter begins after construction (a printer's, at
    // its first page): the part of the device that needs painting, and the
    // painter's state set up again now that it is active.
    void PainterBegun(const QRect& deviceClip);
    const CPen& Pen() const { return *m_pPen; }
    // Moves the current position, handing back the previous one.
    CPoint ExchangeCurrent(CPoint to) { return std::exchange(m_ptCurrent, to); }

  private:
    void ApplyTransform();
    void ApplyPen(QColor color, bool dashed);
    bool SegmentMayShow(CPoint from, CPoint to) const;
    void DrawSegments(const QPolygon& points);

    QPainter* m_pPainter;
    QRect m_rcDeviceClip;
    CRect m_rcLogicalClip;
    bool m_bPrinting;
    bool m_bBatching = true;
    CPoint m_ptCurrent;
    CPen* m_pPen;
    CFont* m_pFont;
    QColor m_textColor = Qt::black;
    QColor m_bkColor = Qt::white;
    QPolygon m_pendingLine;
};

// A memory surface: an image of its own with a painter on it. Its one-pixel
// lines are set pixel by pixel (start point in, end point out, whatever the
// direction), so a picture does not depend on how its lines are split. Steep
// solid lines are held back and written in row order (row_order_raster.h)
// when anything else is drawn, the pen changes, or the image is read.
class CImageDC : public CPainterDC {
  public:
    CImageDC(int width, int height);
    ~CImageDC() override;
    const QImage* Image() const override;
    bool LineTo(int x, int y) override;
    void Flush() override;
    bool OpenPixels(PixelTarget& target) override;
    // Off: every line is set at once, in the order drawn (the reference the
    // row order is checked against).
    void SetRowOrder(bool on);
    using CPainterDC::SelectObject;
    CPen* SelectObject(CPen* pen) override;
    QColor SetBkColor(QColor color) override;
    QImage* PixelImage(CPoint& offset) override;

  private:
    // The current pen's colours and pattern, worked out when the pen or the
    // background changes rather than for every line.
    void UpdateLineStyle();
    // Writes the steep lines held back.
    void FlushRows() const;

    struct Surface;
    std::unique_ptr<Surface> m_surface;
    LineStyle m_lineStyle;
    bool m_bRowOrder = true;
    // Held back by drawing calls, written by any call that reads the image.
    mutable RowOrderRaster m_rows;
    CImageDC(std::unique_ptr<Surface> surface, int width, int height);
};

// A font of the given face whose cell height (ascent plus descent) is as near
// the requested one as the font's sizes allow without exceeding it.
QFont MakeCellHeightFont(const CFont& font);
