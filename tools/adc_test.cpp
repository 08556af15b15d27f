/*
 * Runs one conversion between raising and lowering the process and thread priority, turns the code
 * into volts, and formats volts and wait count for display. One count, set to 0 when below 1,
 * drives both SettleStrobe and ConvertSample.
 */
#include "tools/adc_test.h"

#include "acquisition/port.h"
#include "acquisition/readout_format.h"
#include "platform/priority.h"

#include <cstdio>

uint8_t TimedTestConversion(int16_t waitCycles) {
    // A negative count must not become a huge unsigned one.
    const auto W = static_cast<uint16_t>(waitCycles < 1 ? 0 : waitCycles);
    platform::SetPriorityClass(platform::kRealtimePriorityClass);
    platform::SetThreadPriority(platform::kThreadPriorityTimeCritical);
    SettleStrobe(W);
    const uint8_t code = ConvertSample(W);
    platform::SetPriorityClass(platform::kNormalPriorityClass);
    platform::SetThreadPriority(platform::kThreadPriorityNormal);
    return code;
}

double TestVolts(uint8_t code, float inputCorrection) {
    const int scaled = code * 5;
    // 0.00390625 is exactly 1/256, so this last step adds no rounding.
    return static_cast<double>(static_cast<float>(scaled) * inputCorrection) * 0.00390625;
}

std::string FormatTestVolts(double volts) {
    return FormatReadout("%.2f ", volts);
}

std::string FormatTestWaitCycles(int waitCycles) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1d ", waitCycles);
    return text;
}
