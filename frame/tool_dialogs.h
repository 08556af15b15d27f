#pragma once
// The two hardware test dialogs as the main frame runs them. The tools layer
// supplies them; the frame keeps what happens around them (hold, the wait for
// the capture thread, and what an accepted converter test changes).

#include <cstdint>
#include <optional>

class HardwareToolDialogs {
  public:
    virtual ~HardwareToolDialogs() = default;
    // Runs the port test modally; how it was closed means nothing.
    virtual void RunPortTest() = 0;
    // Runs the converter test modally, starting from the stored wait-cycle
    // count and input correction. Answers the count chosen when the user
    // accepts, nothing when the test is cancelled.
    virtual std::optional<int16_t> RunAdcTest(uint16_t waitCycles, float inputCorrection) = 0;
};
