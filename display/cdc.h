#pragma once
// The drawing layer the paint uses: exactly the operations the scope picture
// needs, with the semantics of a classic device context. Lines exclude their
// end point, pens of width 0 are one device pixel, text and the gaps of dotted
// and dashed lines are drawn opaque in the background colour.

#include "display/geometry.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <memory>

struct PixelTarget;

inline QColor Rgb(int r, int g, int b) {
    return QColor(r, g, b);
}

// DrawText format flags, with the values the toolkit of origin gives them.
enum : unsigned {
    DT_TOP = 0x000,
    DT_LEFT = 0x000,
    DT_CENTER = 0x001,
    DT_RIGHT = 0x002,
    DT_BOTTOM = 0x008,
    DT_SINGLELINE = 0x020,
    DT_NOCLIP = 0x100,
};

enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2 };

// Map modes: MM_TEXT is one logical unit per device pixel; MM_ISOTROPIC scales
// by the viewport extent over the window extent (printing uses 6 / 1).
enum : int { MM_TEXT = 1, MM_ISOTROPIC = 7 };

class CPen {
  public:
    CPen(int style, int width, QColor color) : m_nStyle(style), m_nWidth(width), m_color(color) {}
    int m_nStyle;
    int m_nWidth;
    QColor m_color;
};

// A font by face and cell height (ascent plus descent) in logical units.
class CFont {
  public:
    CFont(int cellHeight, QString face) : m_nHeight(cellHeight), m_strFace(std::move(face)) {}
    int m_nHeight;
    QString m_strFace;
};

// The mapping every surface uses: device = (logical - window origin) *
// viewport extent / window extent + viewport origin. MM_TEXT keeps one
// device unit per logical unit; MM_ISOTROPIC takes the smaller of the two
// scales for both axes, so a logical unit is as wide as it is high.
struct MapState {
    int mode = MM_TEXT;
    CSize windowExt{1, 1};
    CSize viewportExt{1, 1};
    CPoint windowOrg{};
    CPoint viewportOrg{};

    double ScaleX() const;
    double ScaleY() const;
    void LPtoDP(CRect& rect) const;
    void DPtoLP(CRect& rect) const;
    CPoint LPtoDP(CPoint point) const;
};

class CDC {
  public:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC() = default;

    virtual bool IsPrinting() const = 0;
    // The area that needs painting, in logical coordinates.
    virtual CRect GetClipBox() const = 0;

    virtual CPoint MoveTo(int x, int y) = 0;
    // A line from the current position to (x, y), end point excluded; (x, y)
    // becomes the current position.
    virtual bool LineTo(int x, int y) = 0;

    // Make the pen or font current; returns the one it replaces.
    virtual CPen* SelectObject(CPen* pen) = 0;
    virtual CFont* SelectObject(CFont* font) = 0;

    virtual QColor SetTextColor(QColor color) = 0;
    virtual QColor SetBkColor(QColor color) = 0;
    virtual QColor GetBkColor() const = 0;
    // One line of text placed in rect by the DT_ flags, clipped to rect unless
    // DT_NOCLIP. Returns the text height.
    virtual int DrawText(const QString& text, const CRect& rect, unsigned format) = 0;
    virtual void FillSolidRect(const CRect& rect, QColor color) = 0;

    // The mapping from logical to device units. Its state lives here, once for
    // every surface; a surface that draws learns of a change in MapChanged.
    virtual int GetMapMode() const { return m_map.mode; }
    virtual int SetMapMode(int mode);
    virtual CSize GetWindowExt() const { return m_map.windowExt; }
    virtual CSize SetWindowExt(int cx, int cy);
    virtual CSize GetViewportExt() const { return m_map.viewportExt; }
    virtual CSize SetViewportExt(int cx, int cy);
    virtual CPoint SetWindowOrg(int x, int y);
    virtual CPoint SetViewportOrg(int x, int y);
    virtual void LPtoDP(CRect& rect) const { m_map.LPtoDP(rect); }
    virtual void DPtoLP(CRect& rect) const { m_map.DPtoLP(rect); }
    virtual CPoint LPtoDP(CPoint point) const { return m_map.LPtoDP(point); }

    // For a layer that sets its pixels itself: the image this surface draws
    // on, with everything drawn so far in it, where one logical unit is one
    // of its pixels; offset is then what a logical point adds to become a
    // pixel of it. Null on any other surface (a printer, a recorder, a
    // scaled mapping), which is drawn on with lines.
    virtual QImage* PixelImage(CPoint& offset) {
        (void)offset;
        return nullptr;
    }

    // A memory surface of the given device size that can be copied here with BitBlt.
    virtual std::unique_ptr<CDC> CreateCompatibleDC(int width, int height) = 0;
    // Copies a w x h block of src at logical (xSrc, ySrc) to logical (x, y) here.
    virtual void BitBlt(int x, int y, int width, int height, CDC& src, int xSrc, int ySrc) = 0;

    // Ends any drawing held back for batching.
    virtual void Flush() {}

    // A memory surface drawing in a solid one-pixel pen at one device pixel
    // per logical unit may hand out its pixels, everything held back written
    // first: then target says where they are and true is returned. Any later
    // call on the surface ends the caller's use of them.
    virtual bool OpenPixels(PixelTarget& /*target*/) { return false; }

    // A print job's pages, on a printing surface: false when the device
    // refused the page or the job.
    virtual bool StartPage() { return true; }
    virtual bool EndPage() { return true; }
    virtual bool EndDoc() { return true; }

  protected:
    // Called after every change of the mapping.
    virtual void MapChanged() {}
    const MapState& Map() const { return m_map; }

  private:
    MapState m_map;
};

// The stock objects every surface starts with: a black solid one-pixel pen and
// the system font.
CPen* StockBlackPen();
CFont* StockSystemFont();
