#include "display/painter_dc.h"

#include "display/line_raster.h"
#include "display/pixel_target.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstdint>

namespace {

// The dash lengths of one-pixel dotted and dashed lines, in pixels.
const QList<qreal> kDotPattern{3, 3};
const QList<qreal> kDashPattern{18, 6};

// Text placed farther out than this is drawn at this distance instead: still
// far outside any surface, and the arithmetic stays inside int whatever
// height a line has.
constexpr int64_t kFarAway = int64_t(1) << 24;

int ClampFar(int64_t value) {
    return static_cast<int>(std::clamp(value, -kFarAway, kFarAway));
}

QRect ClampedQRect(const CRect& r) {
    const int left = ClampFar(r.left);
    const int top = ClampFar(r.top);
    return QRect(left, top, ClampFar(r.right) - left, ClampFar(r.bottom) - top);
}

} // namespace

QFont MakeCellHeightFont(const CFont& font) {
    QFont qfont(font.m_strFace);
    qfont.setStyleHint(QFont::SansSerif);
    qfont.setWeight(QFont::Normal);
    // The size search asks the font system a few times; its answer for a face
    // and height never changes while the program runs.
    static QHash<QPair<QString, int>, int> s_pixelSizes;
    const auto key = qMakePair(font.m_strFace, font.m_nHeight);
    auto found = s_pixelSizes.constFind(key);
    if (found == s_pixelSizes.constEnd()) {
        int pixelSize = std::max(1, font.m_nHeight);
        for (; pixelSize > 1; --pixelSize) {
            qfont.setPixelSize(pixelSize);
            const QFontMetrics metrics(qfont);
            if (metrics.ascent() + metrics.descent() <= font.m_nHeight)
                break;
        }
        found = s_pixelSizes.insert(key, pixelSize);
    }
    qfont.setPixelSize(*found);
    return qfont;
}

CPainterDC::CPainterDC(QPainter* painter, const QRect& deviceClip, bool printing)
    : m_pPainter(painter), m_rcDeviceClip(deviceClip), m_bPrinting(printing),
      m_pPen(StockBlackPen()), m_pFont(StockSystemFont()) {
    if (m_pPainter->isActive())
        m_pPainter->setRenderHint(QPainter::Antialiasing, false);
    ApplyTransform();
}

void CPainterDC::PainterBegun(const QRect& deviceClip) {
    m_rcDeviceClip = deviceClip;
    m_pPainter->setRenderHint(QPainter::Antialiasing, false);
    ApplyTransform();
}

CPainterDC::~CPainterDC() {
    Flush();
}

void CPainterDC::ApplyTransform() {
    Flush();
    const MapState& map = Map();
    const double sx = map.ScaleX();
    const double sy = map.ScaleY();
    if (m_pPainter->isActive())
        m_pPainter->setWorldTransform(QTransform(sx, 0, 0, sy,
                                                 map.viewportOrg.x - map.windowOrg.x * sx,
                                                 map.viewportOrg.y - map.windowOrg.y * sy));
    m_rcLogicalClip = CRect::FromQRect(m_rcDeviceClip);
    map.DPtoLP(m_rcLogicalClip);
}

CRect CPainterDC::GetClipBox() const {
    return m_rcLogicalClip;
}

CPoint CPainterDC::MoveTo(int x, int y) {
    FlushPolyline();
    const CPoint previous = m_ptCurrent;
    m_ptCurrent = {x, y};
    return previous;
}

bool CPainterDC::SegmentMayShow(CPoint from, CPoint to) const {
    const CRect& clip = m_rcLogicalClip;
    return std::max(from.x, to.x) >= clip.left && std::min(from.x, to.x) < clip.right &&
           std::max(from.y, to.y) >= clip.top && std::min(from.y, to.y) < clip.bottom;
}

bool CPainterDC::LineTo(int x, int y) {
    const CPoint from = m_ptCurrent;
    const CPoint to{x, y};
    m_ptCurrent = to;
    // A line to its own start draws nothing (the end point is excluded).
    if (from == to)
        return true;
    if (!SegmentMayShow(from, to)) {
        FlushPolyline();
        return true;
    }
    if (m_pendingLine.isEmpty())
        m_pendingLine.append(QPoint(from.x, from.y));
    m_pendingLine.append(QPoint(to.x, to.y));
    if (!m_bBatching)
        Flush();
    return true;
}

void CPainterDC::ApplyPen(QColor color, bool dashed) {
    QPen pen(color, m_pPen->m_nWidth);
    pen.setCosmetic(m_pPen->m_nWidth == 0);
    pen.setCapStyle(Qt::FlatCap); // the end point stays out
    pen.setJoinStyle(Qt::MiterJoin);
    if (dashed)
        pen.setDashPattern(m_pPen->m_nStyle == PS_DOT ? kDotPattern : kDashPattern);
    m_pPainter->setPen(pen);
}

void CPainterDC::DrawSegments(const QPolygon& points) {
    const bool patterned = m_pPen->m_nStyle == PS_DOT || m_pPen->m_nStyle == PS_DASH;
    if (patterned) {
        // Opaque background: the gaps are the background colour.
        ApplyPen(m_bkColor, false);
        m_pPainter->drawPolyline(points);
    }
    ApplyPen(m_pPen->m_color, patterned);
    m_pPainter->drawPolyline(points);
}

void CPainterDC::Flush() {
    FlushPolyline();
}

void CPainterDC::FlushPolyline() {
    if (m_pendingLine.size() >= 2)
        DrawSegments(m_pendingLine);
    m_pendingLine.clear();
}

CPen* CPainterDC::SelectObject(CPen* pen) {
    Flush();
    CPen* previous = m_pPen;
    m_pPen = pen ? pen : StockBlackPen();
    return previous;
}

CFont* CPainterDC::SelectObject(CFont* font) {
    CFont* previous = m_pFont;
    m_pFont = font ? font : StockSystemFont();
    return previous;
}

QColor CPainterDC::SetTextColor(QColor color) {
    return std::exchange(m_textColor, color);
}

QColor CPainterDC::SetBkColor(QColor color) {
    Flush();
    return std::exchange(m_bkColor, color);
}

namespace {

struct TextExtent {
    int width = 0;
    int ascent = 0;
    int descent = 0;
};

// The width and the font's ascent and descent of a text: asked of the font
// system (which shapes the text to measure it) once per face, height and
// text, as a paint draws the same labels again and again. Bounded: the
// read-outs' texts change with the signal.
TextExtent MeasureText(const QFont& font, const CFont& face, const QString& text) {
    using Key = QPair<QPair<QString, int>, QString>;
    thread_local QHash<Key, TextExtent> t_extents;
    constexpr qsizetype kMostKept = 512;
    const Key key{qMakePair(face.m_strFace, face.m_nHeight), text};
    auto found = t_extents.constFind(key);
    if (found != t_extents.constEnd())
        return *found;
    if (t_extents.size() >= kMostKept)
        t_extents.clear();
    const QFontMetrics metrics(font);
    const TextExtent extent{metrics.horizontalAdvance(text), metrics.ascent(), metrics.descent()};
    t_extents.insert(key, extent);
    return extent;
}

} // namespace

int CPainterDC::DrawText(const QString& text, const CRect& rect, unsigned format) {
    Flush();
    const QFont font = MakeCellHeightFont(*m_pFont);
    const TextExtent extent = MeasureText(font, *m_pFont, text);
    const int width = extent.width;
    const int height = extent.ascent + extent.descent;
    // In 64 bits: a label's rectangle may end at any int.
    int64_t left = rect.left;
    if (format & DT_CENTER)
        left = rect.left + (int64_t(rect.right) - rect.left - width) / 2;
    else if (format & DT_RIGHT)
        left = int64_t(rect.right) - width;
    const int x = ClampFar(left);
    const int y = ClampFar((format & DT_BOTTOM) ? int64_t(rect.bottom) - height : rect.top);
    const QRect textRect(x, y, width, height);

    m_pPainter->save();
    if (!(format & DT_NOCLIP))
        m_pPainter->setClipRect(ClampedQRect(rect), Qt::IntersectClip);
    m_pPainter->fillRect(textRect, m_bkColor);
    m_pPainter->setFont(font);
    m_pPainter->setPen(m_textColor);
    m_pPainter->drawText(QPoint(x, y + extent.ascent), text);
    m_pPainter->restore();
    return height;
}

void CPainterDC::FillSolidRect(const CRect& rect, QColor color) {
    Flush();
    SetBkColor(color);
    m_pPainter->fillRect(ClampedQRect(rect), color);
}

std::unique_ptr<CDC> CPainterDC::CreateCompatibleDC(int width, int height) {
    return std::make_unique<CImageDC>(width, height);
}

void CPainterDC::BitBlt(int x, int y, int width, int height, CDC& src, int xSrc, int ySrc) {
    Flush();
    auto* source = dynamic_cast<CPainterDC*>(&src);
    if (!source || !source->Image())
        return;
    source->Flush();
    CRect from{xSrc, ySrc, xSrc + width, ySrc + height};
    source->LPtoDP(from);
    m_pPainter->drawImage(QRect(x, y, width, height), *source->Image(), from.ToQRect());
}

namespace {

// The image of the last memory surface a thread let go, kept for the next one
// of its size: a paint makes one the size of the view every time, and a fresh
// allocation of that size comes from the system with every page to be faulted
// in again. Only a view's worth is kept (a 4K screen).
constexpr qsizetype kLargestSpareBytes = qsizetype(3840) * 2160 * 4;
thread_local QImage t_spareImage;

QImage TakeImage(int width, int height) {
    if (t_spareImage.width() == width && t_spareImage.height() == height)
        return std::exchange(t_spareImage, QImage());
    return QImage(width, height, QImage::Format_RGB32);
}

void KeepImage(QImage&& image) {
    // A copy someone still holds would be copied on the next write: not kept.
    if (image.isDetached() && image.sizeInBytes() <= kLargestSpareBytes)
        t_spareImage = std::move(image);
}

} // namespace

struct CImageDC::Surface {
    Surface(int width, int height)
        : image(TakeImage(std::max(width, 1), std::max(height, 1))), painter(&image) {}
    ~Surface() {
        painter.end();
        KeepImage(std::move(image));
    }
    QImage image;
    QPainter painter;
};

CImageDC::CImageDC(int width, int height)
    : CImageDC(std::make_unique<Surface>(width, height), width, height) {}

CImageDC::CImageDC(std::unique_ptr<Surface> surface, int width, int height)
    : CPainterDC(&surface->painter, QRect(0, 0, width, height), false),
      m_surface(std::move(surface)) {
    UpdateLineStyle();
}

CPen* CImageDC::SelectObject(CPen* pen) {
    CPen* previous = CPainterDC::SelectObject(pen);
    UpdateLineStyle();
    return previous;
}

QColor CImageDC::SetBkColor(QColor color) {
    const QColor previous = CPainterDC::SetBkColor(color);
    UpdateLineStyle();
    return previous;
}

void CImageDC::UpdateLineStyle() {
    LineStyle style;
    style.color = Pen().m_color.rgb();
    style.gapColor = GetBkColor().rgb();
    if (Pen().m_nStyle == PS_DOT) {
        style.on = 3;
        style.period = 6;
    } else if (Pen().m_nStyle == PS_DASH) {
        style.on = 18;
        style.period = 24;
    }
    m_lineStyle = style;
}

CImageDC::~CImageDC() {
    Flush();
}

const QImage* CImageDC::Image() const {
    FlushRows();
    return &m_surface->image;
}

void CImageDC::SetRowOrder(bool on) {
    FlushRows();
    m_bRowOrder = on;
}

void CImageDC::FlushRows() const {
    m_rows.Draw(m_surface->image, m_lineStyle.color);
}

void CImageDC::Flush() {
    FlushRows();
    CPainterDC::Flush();
}

QImage* CImageDC::PixelImage(CPoint& offset) {
    const MapState& map = Map();
    if (map.ScaleX() != 1.0 || map.ScaleY() != 1.0)
        return nullptr;
    Flush();
    offset = {map.viewportOrg.x - map.windowOrg.x, map.viewportOrg.y - map.windowOrg.y};
    return &m_surface->image;
}

bool CImageDC::LineTo(int x, int y) {
    const MapState& map = Map();
    const bool pixelMapping = map.ScaleX() == 1.0 && map.ScaleY() == 1.0;
    if (!pixelMapping || Pen().m_nWidth > 1) {
        FlushRows();
        return CPainterDC::LineTo(x, y);
    }
    const CPoint from = ExchangeCurrent({x, y});
    // In 64 bits: a line of a far-away height must not overflow on its way to the image.
    const int64_t dx = int64_t(map.viewportOrg.x) - map.windowOrg.x;
    const int64_t dy = int64_t(map.viewportOrg.y) - map.windowOrg.y;
    const int64_t x0 = from.x + dx;
    const int64_t y0 = from.y + dy;
    const int64_t x1 = x + dx;
    const int64_t y1 = y + dy;
    const bool solid = m_lineStyle.period <= 0;
    if (m_bRowOrder && solid && RowOrderRaster::Takes(x0, y0, x1, y1)) {
        m_rows.AddLine(m_surface->image, x0, y0, x1, y1);
        return true;
    }
    // A pattern's gaps may cover pixels held back: those go first. Solid
    // pixels of the one colour may be set in any order.
    if (!solid)
        FlushRows();
    RasterizeLine(m_surface->image, x0, y0, x1, y1, m_lineStyle);
    return true;
}

bool CImageDC::OpenPixels(PixelTarget& target) {
    const MapState& map = Map();
    const bool pixelMapping = map.ScaleX() == 1.0 && map.ScaleY() == 1.0;
    if (!pixelMapping || Pen().m_nWidth > 1 || m_lineStyle.period > 0)
        return false;
    Flush();
    QImage& image = m_surface->image;
    target.image = &image;
    target.bits = reinterpret_cast<uint32_t*>(image.bits());
    target.stride = image.bytesPerLine() / 4;
    target.width = image.width();
    target.height = image.height();
    target.offsetX = int64_t(map.viewportOrg.x) - map.windowOrg.x;
    target.offsetY = int64_t(map.viewportOrg.y) - map.windowOrg.y;
    target.color = m_lineStyle.color;
    return true;
}
