// The port wiring test's logic on a recording port: the exact register
// sequences, the instruction table and the change reports.

#include "acquisition/port.h"
#include "platform/recording_port.h"
#include "tools/port_test.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::PortRead;
using platform::PortWrite;

// One reading of the data port with the picture number and the instruction it must select.
struct InstructionCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores, as GoogleTest requires.
    const char* label;
    uint8_t value;
    int picture;
    const char* text;
};

// Several rows set lower bits as well, to prove that only the highest one counts: 0x05 has bits 0
// and 2 set and must select DATA2. Picture numbers do not follow the bit order, since bit 7 has
// 139 while bit 2 has 140, so a number cannot be worked out from the bit alone.
const InstructionCase kInstructions[] = {
    {"AllHighIsData7", 0xFF, 139,
     "Connect a 1kOhm resistor between pin9(DATA7) and pin25(GND) of LPT1 port. Be careful and "
     "don't be afraid."},
    {"ZeroAsksForTheBattery", 0x00, 145,
     "Connect a 1kOhm resistor and a 4.5V-5V battery between pin2(DATA0) and pin24(GND) of LPT1 "
     "port. Be careful."},
    {"OneIsData0", 0x01, 137,
     "Connect a 1kOhm resistor between pin2(DATA0) and pin19(GND) of LPT1 port. Be careful and "
     "don't be afraid."},
    {"HighestBitWins", 0x05, 140,
     "Connect a 1kOhm resistor between pin4(DATA2) and pin21(GND) of LPT1 port. Be careful and "
     "don't be afraid."},
    {"Data1", 0x03, 138,
     "Connect a 1kOhm resistor between pin3(DATA1) and pin20(GND) of LPT1 port. Be careful and "
     "don't be afraid."},
    {"Data3", 0x0F, 141,
     "Connect a 1kOhm resistor between pin5(DATA3) and pin22(GND) of LPT1 port. Be careful and "
     "don't be afraid."},
    {"Data4", 0x10, 142,
     "Connect a 1kOhm resistor between pin6(DATA4) and pin24(GND) of LPT1 port. Be careful and "
     "don't be afraid."},
    {"Data5", 0x3F, 143,
     "Connect a 1kOhm resistor between pin7(DATA5) and pin24(GND) of LPT1 port. Be careful and "
     "don't be afraid."},
    {"Data6", 0x7F, 144,
     "Connect a 1kOhm resistor between pin8(DATA6) and pin25(GND) of LPT1 port. Be careful and "
     "don't be afraid."},
};

class InstructionTest : public ::testing::TestWithParam<InstructionCase> {};

TEST_P(InstructionTest, PictureAndTextFollowTheHighestSetBit) {
    const PortTestInstruction instruction = ChoosePortTestInstruction(GetParam().value);
    EXPECT_EQ(instruction.nPicture, GetParam().picture);
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(instruction.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Readings, InstructionTest, ::testing::ValuesIn(kInstructions),
                         [](const auto& param) { return std::string(param.param.label); });

// Puts a recording port in place of the current backend for the length of one test and restores
// the earlier one afterwards, so tests do not affect each other.
class PortTestLogicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_previous = GetPortBackend();
        SetPortBackend(&m_port);
    }
    void TearDown() override { SetPortBackend(m_previous); }

    platform::RecordingPort m_port;
    PortTestLogic m_logic;

  private:
    platform::PortBackend* m_previous = nullptr;
};

TEST_F(PortTestLogicTest, ShowSwitchesThePortToInputAndReadsIt) {
    m_port.Script(kEcrPort, {0xF5}); // mode 111, low bits 10101
    m_port.Script(kDataPort, {0x5A});

    EXPECT_EQ(m_logic.Show(), 0x5A);

    // The list fixes the order as well as the values. The ECR is read first so that its low five
    // bits survive: 0xF5 is 111 10101, and replacing the mode with 001 gives 001 10101, which is
    // 0x35.
    EXPECT_EQ(m_port.Log(), (std::vector<platform::PortAccess>{
                                PortWrite(kControlPort, 0x00), PortRead(kEcrPort, 0xF5),
                                PortWrite(kEcrPort, 0x35), PortWrite(kDataPort, 0xFF),
                                PortWrite(kControlPort, 0xFE), PortRead(kDataPort, 0x5A)}));
    EXPECT_EQ(m_logic.Value(), 0x5A);
    // The first reading has nothing to be compared with, so it cannot count as a change.
    EXPECT_TRUE(m_logic.Congratulation().empty());
}

TEST_F(PortTestLogicTest, PollWritesTheStrobeOnceAndReadsNothingElse) {
    // Show takes the first value and the tick the second. Clearing the log in between leaves just
    // the tick's accesses, which shows that the mode switch is not repeated on each poll.
    m_port.Script(kDataPort, {0x10, 0x11});
    m_logic.Show();
    m_port.ClearLog();

    const PortTestLogic::Poll poll = m_logic.OnTimer();

    EXPECT_EQ(m_port.Log(), (std::vector<platform::PortAccess>{PortWrite(kControlPort, 0xFE),
                                                               PortRead(kDataPort, 0x11)}));
    EXPECT_EQ(poll.value, 0x11);
    EXPECT_TRUE(poll.changed);
}

TEST_F(PortTestLogicTest, EachChangeReplacesTheLineWithPreviousThenNewValue) {
    // Show reads 255 and the three ticks read 127, 127 and 255. Each tick is compared with the
    // reading just before it, not with the first one, so the last tick reports 127 to 255 although
    // 255 was the starting value.
    m_port.Script(kDataPort, {255, 127, 127, 255});
    m_logic.Show();

    m_logic.OnTimer();
    EXPECT_EQ(m_logic.Congratulation(),
              "Congratulations. Reading has changed from 255 to 127. That means your LPT1 is a "
              "bidirectional port.");
    // An unchanged tick must leave the earlier message standing rather than clear it.
    EXPECT_FALSE(m_logic.OnTimer().changed);
    EXPECT_EQ(m_logic.Congratulation(),
              "Congratulations. Reading has changed from 255 to 127. That means your LPT1 is a "
              "bidirectional port.");
    EXPECT_TRUE(m_logic.OnTimer().changed);
    EXPECT_EQ(m_logic.Congratulation(),
              "Congratulations. Reading has changed from 127 to 255. That means your LPT1 is a "
              "bidirectional port.");
}

TEST_F(PortTestLogicTest, UnchangedReadingLeavesTheLineEmptyWhileTheDotBlinks) {
    // A default answers any number of reads, so the loop can run without a script of matching
    // length.
    m_port.SetDefaultRead(kDataPort, 0x42);
    m_logic.Show();
    std::vector<bool> dots;
    for (int tick = 0; tick < 4; ++tick) {
        EXPECT_FALSE(m_logic.OnTimer().changed);
        EXPECT_EQ(m_logic.Value(), 0x42);
        dots.push_back(m_logic.DotShown());
    }
    EXPECT_TRUE(m_logic.Congratulation().empty());
    // The dot toggles on each tick whether or not the reading changed, and the first tick hides
    // it.
    EXPECT_EQ(dots, (std::vector<bool>{false, true, false, true}));
}

} // namespace
