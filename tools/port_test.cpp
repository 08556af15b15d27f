/*
 * Picks the wiring hint for a port reading and runs the port sequences that detect a changed
 * reading. PortTestLogic::Show sets the port up and stores the baseline; each later OnTimer reads
 * again and compares with the stored value, so Show has to come first. On a difference OnTimer
 * builds the congratulation line and moves the baseline on.
 */
#include "tools/port_test.h"

#include "acquisition/port.h"
#include "resources/ids.h"

#include <cstdio>

namespace {

// Highest set bit first; the picture numbers do not follow the bits.
constexpr PortTestInstruction kByHighestBit[8] = {
    {ids::IDB_PORT_DATA0, "Connect a 1kOhm resistor between pin2(DATA0) and pin19(GND) of LPT1 "
                          "port. Be careful and don't be afraid."},
    {ids::IDB_PORT_DATA1, "Connect a 1kOhm resistor between pin3(DATA1) and pin20(GND) of LPT1 "
                          "port. Be careful and don't be afraid."},
    {ids::IDB_PORT_DATA2, "Connect a 1kOhm resistor between pin4(DATA2) and pin21(GND) of LPT1 "
                          "port. Be careful and don't be afraid."},
    {ids::IDB_PORT_DATA3, "Connect a 1kOhm resistor between pin5(DATA3) and pin22(GND) of LPT1 "
                          "port. Be careful and don't be afraid."},
    {ids::IDB_PORT_DATA4, "Connect a 1kOhm resistor between pin6(DATA4) and pin24(GND) of LPT1 "
                          "port. Be careful and don't be afraid."},
    {ids::IDB_PORT_DATA5, "Connect a 1kOhm resistor between pin7(DATA5) and pin24(GND) of LPT1 "
                          "port. Be careful and don't be afraid."},
    {ids::IDB_PORT_DATA6, "Connect a 1kOhm resistor between pin8(DATA6) and pin25(GND) of LPT1 "
                          "port. Be careful and don't be afraid."},
    {ids::IDB_PORT_DATA7, "Connect a 1kOhm resistor between pin9(DATA7) and pin25(GND) of LPT1 "
                          "port. Be careful and don't be afraid."},
};

constexpr PortTestInstruction kBattery = {
    ids::IDB_PORT_BATTERY, "Connect a 1kOhm resistor and a 4.5V-5V battery between pin2(DATA0) "
                           "and pin24(GND) of LPT1 port. Be careful."};

} // namespace

// Scans from bit 7 down and stops at the first set bit, so lower bits have no influence: 0x05
// (bits 2 and 0) gives entry 2, the DATA2 wiring.
PortTestInstruction ChoosePortTestInstruction(uint8_t value) {
    for (int bit = 7; bit >= 0; --bit)
        if (value & (1u << bit))
            return kByHighestBit[bit];
    return kBattery;
}

std::string PortTestCongratulation(uint8_t previous, uint8_t current) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Congratulations. Reading has changed from %d to %d. That means your LPT1 is a "
                  "bidirectional port.",
                  previous, current);
    return text;
}

uint8_t PortTestLogic::Show() {
    SetBidirectionalMode();
    PortOut(kDataPort, 0xFF);
    PortOut(kControlPort, 0xFE);
    m_byValue = PortIn(kDataPort);
    // With both members equal, the first poll reports a change only if the port then reads
    // differently.
    m_byPrevValue = m_byValue;
    return m_byValue;
}

PortTestLogic::Poll PortTestLogic::OnTimer() {
    PortOut(kControlPort, 0xFE);
    m_byValue = PortIn(kDataPort);
    const bool changed = m_byValue != m_byPrevValue;
    if (changed) {
        // Built before the baseline is overwritten, since it needs both values. After a change
        // from 255 to 127, another 127 counts as unchanged, while a return to 255 is a change
        // again.
        m_strCongratulation = PortTestCongratulation(m_byPrevValue, m_byValue);
        m_byPrevValue = m_byValue;
    }
    m_bDotShown = m_bDotShown == 0 ? 1 : 0;
    return {m_byValue, changed};
}
