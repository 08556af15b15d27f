#pragma once
// The port wiring test without its window: the port sequences, the choice of
// instruction and picture, change detection and the blinking dot. It drives
// the port through PortIn/PortOut only, so any backend can stand behind it.

#include <cstdint>
#include <string>

// What the user is told to wire for a first reading, and the picture showing it.
struct PortTestInstruction {
    int nPicture; // wiring picture 137..145
    const char* text;
};

// Chosen by the highest set bit of the reading; a reading of 0 asks for a
// battery in series, since no data line can then be pulled down.
PortTestInstruction ChoosePortTestInstruction(uint8_t value);

// The line shown when a reading differs from the one before.
std::string PortTestCongratulation(uint8_t previous, uint8_t current);

class PortTestLogic {
  public:
    // Switches the port to input (control 0x00, ECR mode PS/2), drives the
    // data lines high (0xFF), turns them to input (control 0xFE) and reads
    // them. The reading becomes the one later readings are compared with.
    uint8_t Show();

    struct Poll {
        uint8_t value;
        bool changed;
    };
    // One poll: control 0xFE, read the data lines, nothing else. A change
    // replaces the congratulation line; every poll toggles the dot.
    Poll OnTimer();

    uint8_t Value() const { return m_byValue; }
    bool DotShown() const { return m_bDotShown != 0; }
    // Empty until the reading first changes.
    const std::string& Congratulation() const { return m_strCongratulation; }

  private:
    uint8_t m_byValue = 0;
    uint8_t m_byPrevValue = 0;
    int32_t m_bDotShown = 1; // the dot is on screen when the dialog opens
    std::string m_strCongratulation;
};
