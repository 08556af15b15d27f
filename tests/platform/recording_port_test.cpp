/*
 * Checks the port that answers reads from a script and logs every access, so that other code can
 * be tested without hardware.
 */
#include "platform/recording_port.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(RecordingPort, AnswersFromTheScriptThenTheDefaultAndLogsInOrder) {
    RecordingPort port;
    // Used up in order, one value per read of this address; 9 answers once 5 and 6 are gone.
    port.Script(0x378, {5, 6});
    port.SetDefaultRead(0x378, 9);
    port.Out(0x37A, 0xFE);
    EXPECT_EQ(port.In(0x378), 5);
    EXPECT_EQ(port.In(0x379), 0xFF); // nothing scripted: floating bus
    EXPECT_EQ(port.In(0x378), 6);
    EXPECT_EQ(port.In(0x378), 9);
    EXPECT_EQ(port.Log(), (std::vector<PortAccess>{PortWrite(0x37A, 0xFE), PortRead(0x378, 5),
                                                   PortRead(0x379, 0xFF), PortRead(0x378, 6),
                                                   PortRead(0x378, 9)}));
    EXPECT_EQ(port.Count(PortRead(0x378, 9)), 1u);
    EXPECT_EQ(ToString(port.Log()[0]), "W 37A FE");
}
