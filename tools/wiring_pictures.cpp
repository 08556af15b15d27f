#include "tools/wiring_pictures.h"

#include "resources/ids.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Pin centres. Seen from the front, the top row runs 13 (left) .. 1 (right),
// the bottom row 25 (left) .. 14 (right), half a pitch in from the top row.
constexpr double kPitch = 10.0;
constexpr double kFirstTopX = 23.5; // pin 13
constexpr double kTopY = 15.5;
constexpr double kBottomY = 27.5;
constexpr double kPinRadius = 2.6;
// The line the resistor (and battery) lie on, below the connector.
constexpr double kPartsY = 55.5;

const QColor kBackground(0xF0, 0xF0, 0xF0);
const QColor kShellFill(0xB8, 0xBC, 0xC2);
const QColor kShellEdge(0x50, 0x54, 0x5A);
const QColor kInsulator(0x2A, 0x2A, 0x2E);
const QColor kHole(0xD8, 0xB0, 0x40);
const QColor kWire(0x30, 0x30, 0x30);
const QColor kLabel(0x10, 0x10, 0x10);

QFont LabelFont(int pixelSize, bool bold = false) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void DrawConnector(QPainter& p) {
    // The metal shell: a D, wider at the top.
    QPainterPath shell;
    shell.moveTo(10, 5);
    shell.lineTo(157, 5);
    shell.lineTo(149, 38);
    shell.lineTo(18, 38);
    shell.closeSubpath();
    p.setPen(QPen(kShellEdge, 1.2));
    p.setBrush(kShellFill);
    p.drawPath(shell);

    QPainterPath face;
    face.moveTo(16, 8.5);
    face.lineTo(151, 8.5);
    face.lineTo(145, 34.5);
    face.lineTo(22, 34.5);
    face.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(kInsulator);
    p.drawPath(face);

    p.setPen(Qt::NoPen);
    p.setBrush(kHole);
    for (int pin = 1; pin <= 25; ++pin)
        p.drawEllipse(WiringPinCentre(pin), kPinRadius, kPinRadius);

    p.setPen(kLabel);
    p.setFont(LabelFont(9, true));
    const QPointF top13 = WiringPinCentre(13), top1 = WiringPinCentre(1);
    const QPointF bottom25 = WiringPinCentre(25), bottom14 = WiringPinCentre(14);
    p.drawText(QRectF(0, top13.y() - 12, 9, 10), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("13"));
    p.drawText(QRectF(158, top1.y() - 12, 9, 10), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("1"));
    p.drawText(QRectF(0, bottom25.y() + 2, 16, 10), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("25"));
    p.drawText(QRectF(151, bottom14.y() + 2, 16, 10), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("14"));
}

// A lead from the pin down to the parts line, ending at x on that line.
void DrawLead(QPainter& p, int pin, double endX) {
    const QPointF pinCentre = WiringPinCentre(pin);
    QPainterPath lead;
    lead.moveTo(pinCentre);
    lead.lineTo(pinCentre.x(), kPartsY);
    lead.lineTo(endX, kPartsY);
    p.setBrush(Qt::NoBrush);
    // A light edge keeps the lead visible where it crosses the dark face.
    p.setPen(QPen(QColor(0xF4, 0xF4, 0xF4), 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(lead);
    p.setPen(QPen(kWire, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(lead);
    // The plugged-in end, so the pin used stands out.
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(kWire);
    p.drawEllipse(pinCentre, kPinRadius + 0.6, kPinRadius + 0.6);
}

// A resistor body centred at x on the parts line, bands brown, black, red
// (1 kOhm), with its value below.
void DrawResistor(QPainter& p, double centreX) {
    const QRectF body(centreX - 12, kPartsY - 4.5, 24, 9);
    QLinearGradient shade(body.topLeft(), body.bottomLeft());
    shade.setColorAt(0, QColor(0xF2, 0xDC, 0xA8));
    shade.setColorAt(1, QColor(0xC8, 0xA8, 0x70));
    p.setPen(QPen(QColor(0x80, 0x68, 0x40), 0.8));
    p.setBrush(shade);
    p.drawRoundedRect(body, 3.5, 3.5);
    const QColor bands[] = {QColor(0x8B, 0x45, 0x13), Qt::black, QColor(0xE0, 0x10, 0x10)};
    p.setPen(Qt::NoPen);
    double x = body.left() + 5;
    for (const QColor& band : bands) {
        p.setBrush(band);
        p.drawRect(QRectF(x, body.top() + 0.5, 3, body.height() - 1));
        x += 5;
    }
    p.setPen(kLabel);
    p.setFont(LabelFont(9));
    p.drawText(QRectF(centreX - 20, kPartsY + 6, 40, 11), Qt::AlignCenter,
               QStringLiteral("1k\u03A9"));
}

// A cell lying on the parts line, centred at x, its plus end on the right.
void DrawBattery(QPainter& p, double centreX) {
    const QRectF body(centreX - 14, kPartsY - 6, 26, 12);
    QLinearGradient shade(body.topLeft(), body.bottomLeft());
    shade.setColorAt(0, QColor(0x50, 0x70, 0xC8));
    shade.setColorAt(1, QColor(0x20, 0x38, 0x80));
    p.setPen(QPen(QColor(0x10, 0x20, 0x50), 0.8));
    p.setBrush(shade);
    p.drawRect(body);
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    p.drawRect(QRectF(body.right(), kPartsY - 2.5, 2.5, 5)); // the plus terminal
    p.setPen(Qt::white);
    p.setFont(LabelFont(10, true));
    p.drawText(QRectF(body.right() - 9, body.top(), 9, body.height()), Qt::AlignCenter,
               QStringLiteral("+"));
    p.drawText(QRectF(body.left() + 1, body.top(), 8, body.height()), Qt::AlignCenter,
               QStringLiteral("\u2212"));
    p.setPen(kLabel);
    p.setFont(LabelFont(9));
    p.drawText(QRectF(centreX - 20, kPartsY + 6, 40, 11), Qt::AlignCenter, QStringLiteral("5V"));
}

} // namespace

QPointF WiringPinCentre(int pin) {
    if (pin >= 1 && pin <= 13)
        return {kFirstTopX + (13 - pin) * kPitch, kTopY};
    return {kFirstTopX + kPitch / 2 + (25 - pin) * kPitch, kBottomY};
}

WiringPictureLayout WiringPictureContent(int pictureId) {
    switch (pictureId) {
    case ids::IDB_PORT_DATA0:
        return {2, 19, false};
    case ids::IDB_PORT_DATA1:
        return {3, 20, false};
    case ids::IDB_PORT_DATA2:
        return {4, 21, false};
    case ids::IDB_PORT_DATA3:
        return {5, 22, false};
    case ids::IDB_PORT_DATA4:
        return {6, 24, false};
    case ids::IDB_PORT_DATA5:
        return {7, 24, false};
    case ids::IDB_PORT_DATA6:
        return {8, 25, false};
    case ids::IDB_PORT_DATA7:
        return {9, 25, false};
    case ids::IDB_PORT_BATTERY:
        return {2, 24, true};
    default:
        return {0, 0, false};
    }
}

QImage DrawWiringPicture(const WiringPictureLayout& layout) {
    QImage image(kWiringPictureWidth, kWiringPictureHeight, QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DrawConnector(p);

    // Data pins are on the top row, right of their ground pins: the chain runs
    // from the ground lead (left) to the data lead (right).
    const double groundX = WiringPinCentre(layout.nGroundPin).x();
    const double dataX = WiringPinCentre(layout.nDataPin).x();
    if (layout.bBattery) {
        const double third = (dataX - groundX) / 3;
        const double batteryX = groundX + third;
        const double resistorX = groundX + 2 * third;
        DrawLead(p, layout.nGroundPin, batteryX - 14);
        DrawLead(p, layout.nDataPin, resistorX + 12);
        p.setPen(QPen(kWire, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(batteryX + 14.5, kPartsY), QPointF(resistorX - 12, kPartsY));
        DrawBattery(p, batteryX);
        DrawResistor(p, resistorX);
    } else {
        const double resistorX = (groundX + dataX) / 2;
        DrawLead(p, layout.nGroundPin, resistorX - 12);
        DrawLead(p, layout.nDataPin, resistorX + 12);
        DrawResistor(p, resistorX);
    }
    return image;
}

QImage LoadWiringPicture(int pictureId) {
    const WiringPictureLayout layout = WiringPictureContent(pictureId);
    if (layout.nDataPin == 0)
        return {};
    return DrawWiringPicture(layout);
}
