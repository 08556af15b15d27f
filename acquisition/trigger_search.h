#pragma once
// The trigger searches that decide when a sweep begins. Both give up after a
// fixed count, and the sweep is then taken untriggered.

#include "acquisition/stop_poll.h"
#include "acquisition/sweep_settings.h"

#include <cstdint>

enum class SearchEnd { kFired, kExhausted, kStopped };

// Trigger mode 1: a rising crossing of the level in the converter codes, at
// most 3 x N conversions after a settling run. Falling slope never fires here
// (the view aligns on the falling crossing in the captured sweep).
SearchEnd SoftwareTriggerSearch(const SweepSettings& settings, StopPoll& stop);

// Trigger mode 2: a low-to-high change of ACK between two status polls, at
// most 9 x (W + 1) x N polls (an unsigned 32-bit product). Writes nothing.
SearchEnd HardwareTriggerSearch(const SweepSettings& settings, StopPoll& stop);

// The threshold in converter codes: the level over the Y scale, in double.
double TriggerThreshold(const SweepSettings& settings);
