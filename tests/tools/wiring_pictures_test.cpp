// The nine wiring pictures: size, and that each shows the pins its
// instruction names.

#include "tools/port_test.h"
#include "tools/wiring_pictures.h"

#include <QColor>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// One reading per picture: bits 0..7 alone, and 0 for the battery.
const uint8_t kOneReadingPerPicture[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x00};

// Tells whether a pin has a lead on it: the pixel at its centre must be dark, with each channel
// below 0x60.
bool IsLeadEnd(const QImage& image, int pin) {
    const QColor colour = image.pixelColor(WiringPinCentre(pin).toPoint());
    return colour.red() < 0x60 && colour.green() < 0x60 && colour.blue() < 0x60;
}

// Tells whether a pin is free: its centre must be yellowish, with strong red and green and little
// blue. No pixel can pass both this and IsLeadEnd, as their red ranges do not meet.
bool IsEmptyHole(const QImage& image, int pin) {
    const QColor colour = image.pixelColor(WiringPinCentre(pin).toPoint());
    return colour.red() > 0xA0 && colour.green() > 0x80 && colour.blue() < 0x80;
}

// Searches the whole picture for one pixel within 11 steps of the wanted colour in each channel. A
// wanted red of 0x8B, or 139, accepts 128 to 150.
bool HasColourNear(const QImage& image, QColor wanted) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - wanted.red()) < 12 &&
                std::abs(c.green() - wanted.green()) < 12 &&
                std::abs(c.blue() - wanted.blue()) < 12)
                return true;
        }
    return false;
}

TEST(WiringPictures, EachShowsThePinsItsInstructionNames) {
    // Takes the two pin numbers out of the instruction itself, so text and picture are checked
    // against each other: "pin9(DATA7) and pin25(GND)" yields 9 and 25.
    const QRegularExpression pins(QStringLiteral(R"(pin(\d+)\(DATA\d\) and pin(\d+)\(GND\))"));
    std::set<int> pictures;
    for (uint8_t reading : kOneReadingPerPicture) {
        const PortTestInstruction instruction = ChoosePortTestInstruction(reading);
        pictures.insert(instruction.nPicture);
        const QRegularExpressionMatch named = pins.match(QString::fromUtf8(instruction.text));
        ASSERT_TRUE(named.hasMatch()) << instruction.text;
        const int dataPin = named.captured(1).toInt();
        const int groundPin = named.captured(2).toInt();
        const WiringPictureLayout layout = WiringPictureContent(instruction.nPicture);
        EXPECT_EQ(layout.nDataPin, dataPin) << instruction.nPicture;
        EXPECT_EQ(layout.nGroundPin, groundPin) << instruction.nPicture;
        // Readings 0x00 and 0x01 both name data pin 2, but only 0x00 calls for the battery.
        EXPECT_EQ(layout.bBattery, reading == 0) << instruction.nPicture;

        const QImage image = LoadWiringPicture(instruction.nPicture);
        ASSERT_EQ(image.size(), QSize(167, 77)) << instruction.nPicture;
        // Checks all 25 pins, so a stray lead on a pin that is not named fails as well as a
        // missing one.
        for (int pin = 1; pin <= 25; ++pin) {
            if (pin == dataPin || pin == groundPin)
                EXPECT_TRUE(IsLeadEnd(image, pin)) << instruction.nPicture << " pin " << pin;
            else
                EXPECT_TRUE(IsEmptyHole(image, pin)) << instruction.nPicture << " pin " << pin;
        }
    }
    // Nine readings must give nine different numbers; a picture used twice would leave the set
    // short.
    EXPECT_EQ(pictures, (std::set<int>{137, 138, 139, 140, 141, 142, 143, 144, 145}));
}

TEST(WiringPictures, ResistorBandsEverywhereAndTheBatteryOnlyIn145) {
    // Two colours looked for in all the pictures, and a blue that must appear in 145 and nowhere
    // else.
    const QColor brown(0x8B, 0x45, 0x13), red(0xE0, 0x10, 0x10), batteryBlue(0x38, 0x54, 0xA4);
    for (int id = 137; id <= 145; ++id) {
        const QImage image = LoadWiringPicture(id);
        EXPECT_TRUE(HasColourNear(image, brown)) << id;
        EXPECT_TRUE(HasColourNear(image, red)) << id;
        EXPECT_EQ(HasColourNear(image, batteryBlue), id == 145) << id;
    }
}

// The numbers just outside 137 to 145 must give a null image.
TEST(WiringPictures, OtherNumbersHaveNoPicture) {
    EXPECT_TRUE(LoadWiringPicture(136).isNull());
    EXPECT_TRUE(LoadWiringPicture(146).isNull());
}

} // namespace
