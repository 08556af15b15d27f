#pragma once
// What a roll and its recording are made of, for the window's Roll command
// and for --record alike: the fastest rate allowed, the recording's header
// fields and the roll's settings with the sample limit of a duration.

#include "acquisition/roll.h"
#include "storage/wav_writer.h"

#include <cstdint>
#include <string>

// The fastest rate the converter allows: one conversion per measured sample
// period (a period not measured counts as 1 µs).
uint32_t MaximumRollRate(float samplePeriodUs);

// The recording's header: the rate, volts per code from the live input
// correction, the start time now, the live source and this program.
storage::WavInfo RollRecordingHeader(uint32_t rateHz, float inputCorrection,
                                     const std::string& source);

// The roll at rateHz with the live wait cycles; a duration in seconds ends it
// after that many samples (at least one), 0 runs it until stopped.
RollSettings RollSettingsFor(uint32_t rateHz, double seconds);
