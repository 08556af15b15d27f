#pragma once
// The settings a sweep works with, copied from the document when it starts:
// changes the user makes meanwhile take effect with the next sweep.

#include "acquisition/acquire_mode.h"
#include "acquisition/trigger_robustness.h"

#include <cstdint>

class CScopeDoc;

struct SweepSettings {
    int32_t nTriggerMode = 0;     // 1 software, 2 hardware, anything else none
    int32_t nTriggerSlope = 1;    // nonzero rising
    int32_t nTriggerLevel = 0;    // view pixels above the baseline
    float fYCorrection = 1.0f;    // view pixels per code
    uint32_t nSampleCount = 0;    // N, never beyond the buffer's capacity
    uint16_t nWaitCycles = 1;     // W
    float fSamplePeriod = 1.0f;   // microseconds per sample, published with the sweep
    AcquireMode acquire;          // normal unless the user chose another type
    TriggerRobustness robustness; // of the software trigger; plain by default
};

SweepSettings CopySweepSettings(const CScopeDoc& doc);

// Whether sweeps taken with a and b may be averaged together: every setting
// that shapes a sweep is the same.
bool SameSweepShape(const SweepSettings& a, const SweepSettings& b);
