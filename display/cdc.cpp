#include "display/cdc.h"

#include <cmath>

CPen* StockBlackPen() {
    static CPen pen(PS_SOLID, 0, Qt::black);
    return &pen;
}

CFont* StockSystemFont() {
    static CFont font(16, QStringLiteral("Sans Serif"));
    return &font;
}

double MapState::ScaleX() const {
    if (mode == MM_TEXT || windowExt.cx == 0)
        return 1.0;
    return double(viewportExt.cx) / windowExt.cx;
}

double MapState::ScaleY() const {
    if (mode == MM_TEXT || windowExt.cy == 0)
        return 1.0;
    return double(viewportExt.cy) / windowExt.cy;
}

void MapState::LPtoDP(CRect& rect) const {
    auto x = [&](int v) { return int(std::lround((v - windowOrg.x) * ScaleX())) + viewportOrg.x; };
    auto y = [&](int v) { return int(std::lround((v - windowOrg.y) * ScaleY())) + viewportOrg.y; };
    rect = {x(rect.left), y(rect.top), x(rect.right), y(rect.bottom)};
}

void MapState::DPtoLP(CRect& rect) const {
    auto x = [&](int v) { return int(std::lround((v - viewportOrg.x) / ScaleX())) + windowOrg.x; };
    auto y = [&](int v) { return int(std::lround((v - viewportOrg.y) / ScaleY())) + windowOrg.y; };
    rect = {x(rect.left), y(rect.top), x(rect.right), y(rect.bottom)};
}
