#pragma once
// The port test's wiring pictures 137..145: the 25-pin connector of the port
// seen from the front, with a 1 kOhm resistor (and in one picture a 5 V
// battery) wired between a data pin and a ground pin. Drawn here rather than
// stored, each 167 x 77 pixels.

#include <QImage>
#include <QPointF>

inline constexpr int kWiringPictureWidth = 167;
inline constexpr int kWiringPictureHeight = 77;

// What a picture shows: the two pins and whether a battery is in series.
struct WiringPictureLayout {
    int nDataPin;   // 2..9, top row
    int nGroundPin; // 18..25, bottom row
    bool bBattery;  // plus side towards the resistor
};

// The picture's content by its number; pins 0 for a number that is none of them.
WiringPictureLayout WiringPictureContent(int pictureId);

// Where a pin's hole is in the picture.
QPointF WiringPinCentre(int pin);

QImage DrawWiringPicture(const WiringPictureLayout& layout);
// Null for a number that is no wiring picture.
QImage LoadWiringPicture(int pictureId);
