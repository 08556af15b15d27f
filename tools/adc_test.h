#pragma once
// The converter test without its window: one conversion as the test times it,
// and the texts it shows.

#include <cstdint>
#include <string>

// One conversion at the highest priority the system grants: the settling run
// and the conversion, each with the given count of control writes (none when
// the count is below 1), then normal priority again whatever it was before.
uint8_t TimedTestConversion(int16_t waitCycles);

// Volts at the probe for a converter code: code x 5 / 256 times the factor.
double TestVolts(uint8_t code, float inputCorrection);
// "%.2f " of the volts.
std::string FormatTestVolts(double volts);
// "%.1d " of the wait-cycle count.
std::string FormatTestWaitCycles(int waitCycles);
