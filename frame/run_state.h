#pragma once
// The run control's state: whether the frame's timer requests sweeps, and
// which of Run and Hold may be given. The numbers are the ones the run control
// has always used; a new state takes a number of its own.

enum class RunState : int {
    kStart = 999, // after construction: the start-up demo may animate; Run and Hold enabled
    kHeld = 0,    // Hold, One record, the hardware tools: no requests; only Run enabled
    kRunning = 1, // Run: each 40 ms tick requests a sweep; only Hold enabled
    kRolling = 2, // Roll: paced conversions scroll by; triggers greyed
};
