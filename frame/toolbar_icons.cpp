/*
 * Draws the toolbar pictures and the application icon with QPainter instead of loading images.
 * ToolbarIcon wraps a command id in a DrawnIconEngine, which draws when Qt asks for a pixmap and
 * keeps the outcome for the next request. The shapes use a grid 16 wide and 15 high with y growing
 * downwards, and Draw scales that grid to the pixels wanted. A new button needs a slot in the main
 * toolbar, a case in DrawCommand and usually a drawing function of its own.
 */
#include "frame/toolbar_icons.h"

#include "resources/ids.h"
#include "resources/main_frame_resources.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

namespace {

const QColor kInk(30, 30, 30);
const QColor kGreen(0, 140, 40);
const QColor kRed(190, 20, 20);
const QColor kBlue(20, 70, 190);

void DrawRun(QPainter& p) {
    const QPointF play[] = {{4, 2}, {13, 7.5}, {4, 13}};
    p.setBrush(kGreen);
    p.setPen(QPen(kGreen.darker(), 1));
    p.drawPolygon(play, 3);
}

void DrawHold(QPainter& p) {
    // Without an outline the bars keep their exact width: 3.5 to 7 and 9.5 to 13, with a gap of
    // 2.5 between them.
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawRect(QRectF(3.5, 2.5, 3.5, 10));
    p.drawRect(QRectF(9.5, 2.5, 3.5, 10));
}

void DrawOneRecord(QPainter& p) {
    const QPointF play[] = {{3, 2.5}, {10, 7.5}, {3, 12.5}};
    p.setBrush(kGreen);
    p.setPen(QPen(kGreen.darker(), 1));
    p.drawPolygon(play, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(11, 2.5, 2.5, 10));
}

// Two curves that meet on the middle line at 8, 7.5. The control points on either side, 6, 1 and
// 10, 14, lie on one straight line through it, so there is no kink. A curve does not reach its
// control points: the crest is at 2.625 and the trough at 12.375.
QPainterPath SineWave() {
    QPainterPath wave(QPointF(1, 7.5));
    wave.cubicTo(3, 1, 6, 1, 8, 7.5);
    wave.cubicTo(10, 14, 13, 14, 15, 7.5);
    return wave;
}

void DrawTriggerOff(QPainter& p) {
    p.setPen(QPen(kBlue, 1.3));
    p.drawPath(SineWave());
    // The stroke comes after the wave so that it crosses over it.
    p.setPen(QPen(kRed, 1.6));
    p.drawLine(QPointF(2, 13), QPointF(14, 2));
}

void DrawSoftwareTrigger(QPainter& p) {
    p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
    p.drawLine(QPointF(0, 7.5), QPointF(16, 7.5));
    p.setPen(QPen(kBlue, 1.3));
    // The wave has to be drawn before the brush is set below, because drawPath fills with the
    // current brush.
    p.drawPath(SineWave());
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    // The marker's tip, at 3.5, 7.5, touches the dashed level line.
    const QPointF marker[] = {{0, 4.5}, {3.5, 7.5}, {0, 10.5}};
    p.drawPolygon(marker, 3);
}

void DrawHardwareTrigger(QPainter& p) {
    p.setPen(QPen(kBlue, 1.4));
    const QPointF pulse[] = {{0, 12}, {4, 12}, {4, 3}, {10, 3}, {10, 12}, {16, 12}};
    p.drawPolyline(pulse, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    // The arrow is centred on the pulse's rising edge at x = 4 and points up it.
    const QPointF arrow[] = {{1.5, 9}, {4, 5.5}, {6.5, 9}};
    p.drawPolygon(arrow, 3);
}

void DrawSlope(QPainter& p, bool rising) {
    // The low level has the larger number because y grows downwards. A rising slope runs from 5,
    // 12.5 to 11, 2.5 and a falling one the other way.
    const qreal low = 12.5, high = 2.5;
    const qreal start = rising ? low : high, end = rising ? high : low;
    p.setPen(QPen(kBlue, 1.4));
    const QPointF edge[] = {{0, start}, {5, start}, {11, end}, {16, end}};
    p.drawPolyline(edge, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    // The arrow sits on the middle of the edge at x = 8. Its tip is above the base for rising, 4.5
    // against 8.5, and below it for falling, 10.5 against 6.5.
    const qreal tip = rising ? 4.5 : 10.5, base = rising ? 8.5 : 6.5;
    const QPointF arrow[] = {{8, tip}, {5.5, base}, {10.5, base}};
    p.drawPolygon(arrow, 3);
}

void DrawPrint(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    // Painted from back to front: the body covers the lower edge of the sheet going in, and the
    // sheet coming out covers part of the body.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(QRectF(1.5, 6.5, 13, 5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 9.5, 7, 4));
    p.setPen(QPen(kGreen, 1));
    p.drawPoint(QPointF(12.5, 8));
}

void DrawAbout(QPainter& p) {
    p.setPen(QPen(kBlue, 1.2));
    p.setBrush(QColor(220, 230, 255));
    p.drawEllipse(QRectF(1.5, 1, 13, 13));
    QFont font = p.font();
    // A pixel size is measured in the painter's units and so grows with the picture; at 32 x 30
    // the 11 becomes 22 pixels.
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(1.5, 1, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
}

void DrawSaveConfiguration(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kBlue);
    p.drawRect(QRectF(1.5, 1.5, 13, 12));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4.5, 9.5, 7, 4));
}

void DrawConverterTest(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    // Three pins above and three below, at x = 4, 8 and 12; they stop just short of the body,
    // which spans 2.5 to 12.5.
    for (int x = 4; x <= 12; x += 4) {
        p.drawLine(QPointF(x, 0), QPointF(x, 2));
        p.drawLine(QPointF(x, 13), QPointF(x, 15));
    }
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(1.5, 2.5, 13, 10));
    p.setPen(QPen(QColor(120, 230, 120), 1.2));
    const QPointF steps[] = {{3, 10},  {5, 10}, {5, 8},    {7.5, 8},
                             {7.5, 6}, {10, 6}, {10, 4.5}, {13, 4.5}};
    p.drawPolyline(steps, 8);
}

// A strip of chart paper with the trace running off its right edge.
void DrawRoll(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 12, 10));
    p.setPen(QPen(kBlue, 1.2));
    const QPointF trace[] = {{2, 9}, {4, 6}, {6, 10}, {8, 5}, {10, 8}, {12, 4}, {15, 6}};
    p.drawPolyline(trace, 7);
}

void DrawCommand(QPainter& p, int commandId) {
    switch (commandId) {
    case ids::ID_RUN:
        return DrawRun(p);
    case ids::ID_HOLD:
        return DrawHold(p);
    case ids::ID_ONE_RECORD:
        return DrawOneRecord(p);
    case ids::ID_ROLL:
        return DrawRoll(p);
    case ids::ID_TRIGGER_OFF:
        return DrawTriggerOff(p);
    case ids::ID_TRIGGER_SOFTWARE:
        return DrawSoftwareTrigger(p);
    case ids::ID_TRIGGER_HARDWARE:
        return DrawHardwareTrigger(p);
    case ids::ID_SLOPE_RISING:
        return DrawSlope(p, true);
    case ids::ID_SLOPE_FALLING:
        return DrawSlope(p, false);
    case ids::ID_FILE_PRINT:
        return DrawPrint(p);
    case ids::ID_APP_ABOUT:
        return DrawAbout(p);
    case ids::ID_SAVE_CONFIG:
        return DrawSaveConfiguration(p);
    case ids::ID_ADC_TEST:
        return DrawConverterTest(p);
    // An id without a case leaves the pixmap transparent, so its button shows an empty picture
    // rather than none.
    default:
        break;
    }
}

bool HasPicture(int commandId) {
    // Only ids on the main toolbar have a picture. Id 0 is refused even if a slot carries it.
    for (const res::ToolbarSlot& slot : res::MainToolbar())
        if (slot.id == commandId && commandId != 0)
            return true;
    return false;
}

// A toolbar picture drawn when a button first shows it, at the size and
// pixel ratio it is shown at, rather than while the window is being built.
class DrawnIconEngine final : public QIconEngine {
  public:
    explicit DrawnIconEngine(int commandId) : m_nCommandId(commandId) {}

    // The clone gets the command but not the cache, and draws its pictures again when asked.
    QIconEngine* clone() const override { return new DrawnIconEngine(m_nCommandId); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The rectangle is in the painter's units, so the device's ratio is needed to ask for
        // enough pixels on a high-density screen.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The state is ignored: a checked button gets the same picture as an unchecked one.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // A 16 x 15 button at a ratio of 2 needs 32 x 30 pixels.
        const QSize pixels = size * scale;
        const QString key =
            QStringLiteral("%1x%2/%3").arg(pixels.width()).arg(pixels.height()).arg(int(mode));
        if (const auto found = m_cache.constFind(key); found != m_cache.constEnd())
            return *found;
        QPixmap picture = Draw(pixels);
        // Greyed, selected and active looks come from the style, as for any icon.
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        }
        // Tells Qt that the extra pixels are density; without it a 32 x 30 pixmap would count as
        // twice the size of a 16 x 15 button.
        picture.setDevicePixelRatio(scale);
        m_cache.insert(key, picture);
        return picture;
    }

  private:
    // The picture is drawn for 16 x 15 and scaled to the pixels asked for.
    QPixmap Draw(const QSize& pixels) const {
        QPixmap pixmap(pixels);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Each axis has its own factor, so a size of other proportions stretches the picture
        // instead of leaving a margin.
        painter.scale(qreal(pixels.width()) / res::kToolbarButtonWidth,
                      qreal(pixels.height()) / res::kToolbarButtonHeight);
        DrawCommand(painter, m_nCommandId);
        painter.end();
        return pixmap;
    }

    int m_nCommandId;
    QHash<QString, QPixmap> m_cache;
};

} // namespace

QIcon ToolbarIcon(int commandId) {
    // Other commands get a null icon, which callers can test with isNull.
    if (!HasPicture(commandId))
        return {};
    // The icon takes ownership of the engine.
    return QIcon(new DrawnIconEngine(commandId));
}

QIcon ApplicationIcon() {
    QIcon icon;
    // One drawing on a 32 x 32 grid serves the three sizes. The pen of 2 comes out 1 pixel wide at
    // 16 and 4 pixels wide at 64.
    for (int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        painter.setPen(QPen(QColor(60, 60, 60), 2));
        painter.setBrush(QColor(20, 40, 30));
        painter.drawRoundedRect(QRectF(2, 4, 28, 24), 3, 3);
        painter.setPen(QPen(QColor(110, 240, 120), 2));
        const QPointF trace[] = {{5, 20},  {10, 20}, {10, 10}, {17, 10},
                                 {17, 20}, {23, 20}, {23, 10}, {27, 10}};
        painter.drawPolyline(trace, 8);
        // Painting ends before the icon takes its copy of the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
