#pragma once
// What a roll and its recording are made of, for the window's Roll command
// and for --record alike: the fastest rate allowed, the recording's header
// fields and the roll's settings with the sample limit of a duration.

#include "acquisition/acquire_mode.h"
#include "acquisition/roll.h"
#include "storage/wav_writer.h"

#include <cstdint>
#include <string>

// The fastest rate the converter allows: one conversion per measured sample
// period (a period not measured counts as 1 µs).
uint32_t MaximumRollRate(float samplePeriodUs);

// The recording's header: the rate, volts per code from the live input
// correction, the start time now, the live source and this program; the
// sample format of the roll's kind (8-bit mono codes, 16-bit mono for high
// resolution, 8-bit low and high channels for peak detect).
storage::WavInfo RollRecordingHeader(uint32_t rateHz, float inputCorrection,
                                     const std::string& source, RollKind kind = RollKind::kNormal);

// What the acquisition type makes of a roll: high resolution and peak detect
// roll as themselves, an average of sweeps has nothing to average in a roll
// and rolls Normal.
RollKind RollKindFor(const AcquireMode& mode);
// Said in the roll's status while it rolls: "" when the roll is of the type
// chosen, else why it is not ("Average does not apply to the roll: rolling
// Normal"); the kind's name otherwise ("peak detect", "high resolution 16x").
std::string RollKindText(const AcquireMode& mode);

// The fastest roll of this kind: high resolution takes k conversions a sample.
uint32_t MaximumRollRate(float samplePeriodUs, const AcquireMode& mode);

// The roll at rateHz with the live wait cycles; a duration in seconds ends it
// after that many samples (at least one), 0 runs it until stopped; of the
// kind the acquisition type makes of it.
RollSettings RollSettingsFor(uint32_t rateHz, double seconds, const AcquireMode& mode = {});
