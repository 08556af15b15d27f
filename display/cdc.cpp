/*
 * Converts between logical and device units and holds the setters of that mapping. Each setter
 * swaps one field of the shared m_map, calls MapChanged and returns the old value, so a caller can
 * put it back. The scales are worked out afresh at each conversion, so the setters may be called
 * in any order.
 */
#include "display/cdc.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Built on the first call and shared by every caller, so nobody may delete it.
CPen* StockBlackPen() {
    static CPen pen(PS_SOLID, 0, Qt::black);
    return &pen;
}

CFont* StockSystemFont() {
    static CFont font(16, QStringLiteral("Sans Serif"));
    return &font;
}

namespace {

// A window extent of 0 gives scale 1 in place of a division by zero.
double Ratio(int viewport, int window) {
    return window == 0 ? 1.0 : double(viewport) / window;
}

// In MM_ISOTROPIC the larger scale gives way to the smaller, keeping its sign.
double Isotropic(double own, double other) {
    // The sign is this axis's own: own -6 with other 2 gives -2.
    const double magnitude = std::min(std::abs(own), std::abs(other));
    return own < 0 ? -magnitude : magnitude;
}

} // namespace

double MapState::ScaleX() const {
    if (mode == MM_TEXT)
        return 1.0;
    const double sx = Ratio(viewportExt.cx, windowExt.cx);
    return mode == MM_ISOTROPIC ? Isotropic(sx, Ratio(viewportExt.cy, windowExt.cy)) : sx;
}

double MapState::ScaleY() const {
    if (mode == MM_TEXT)
        return 1.0;
    const double sy = Ratio(viewportExt.cy, windowExt.cy);
    return mode == MM_ISOTROPIC ? Isotropic(sy, Ratio(viewportExt.cx, windowExt.cx)) : sy;
}

CPoint MapState::LPtoDP(CPoint p) const {
    return {int(std::lround((p.x - windowOrg.x) * ScaleX())) + viewportOrg.x,
            int(std::lround((p.y - windowOrg.y) * ScaleY())) + viewportOrg.y};
}

// The corners are mapped one by one and not normalised: under a negative scale left ends up
// greater than right.
void MapState::LPtoDP(CRect& rect) const {
    const CPoint topLeft = LPtoDP(CPoint{rect.left, rect.top});
    const CPoint bottomRight = LPtoDP(CPoint{rect.right, rect.bottom});
    rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void MapState::DPtoLP(CRect& rect) const {
    // Rounding makes the round trip inexact: at scale 6 with both origins 0, device 100 becomes
    // logical 17, which maps back to 102.
    auto x = [&](int v) { return int(std::lround((v - viewportOrg.x) / ScaleX())) + windowOrg.x; };
    auto y = [&](int v) { return int(std::lround((v - viewportOrg.y) / ScaleY())) + windowOrg.y; };
    rect = {x(rect.left), y(rect.top), x(rect.right), y(rect.bottom)};
}

int CDC::SetMapMode(int mode) {
    // The new mode is stored before MapChanged runs, so an override reading Map() sees the changed
    // mapping.
    const int previous = std::exchange(m_map.mode, mode);
    MapChanged();
    return previous;
}

CSize CDC::SetWindowExt(int cx, int cy) {
    const CSize previous = std::exchange(m_map.windowExt, CSize{cx, cy});
    MapChanged();
    return previous;
}

CSize CDC::SetViewportExt(int cx, int cy) {
    const CSize previous = std::exchange(m_map.viewportExt, CSize{cx, cy});
    MapChanged();
    return previous;
}

CPoint CDC::SetWindowOrg(int x, int y) {
    const CPoint previous = std::exchange(m_map.windowOrg, CPoint{x, y});
    MapChanged();
    return previous;
}

CPoint CDC::SetViewportOrg(int x, int y) {
    const CPoint previous = std::exchange(m_map.viewportOrg, CPoint{x, y});
    MapChanged();
    return previous;
}
