/*
 * Gathers one sweep's parameters from the document and the global wait count into a single value,
 * turning the user's holdoff and trigger position into sample counts, and compares two such values
 * field by field.
 */
#include "acquisition/sweep_settings.h"

#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"

#include <algorithm>

SweepSettings CopySweepSettings(const CScopeDoc& doc) {
    SweepSettings settings;
    settings.nTriggerMode = doc.m_nTriggerMode;
    settings.nTriggerSlope = doc.m_nTriggerSlope;
    settings.nTriggerLevel = doc.m_nTriggerLevel;
    settings.fYCorrection = doc.m_fYCorrection;
    // The buffer's capacity is the limit no sweep may pass, whatever the count says.
    settings.nSampleCount = std::min<uint32_t>(doc.m_nSampleCount, SampleBuffer::kCapacity);
    settings.nWaitCycles = g_nWaitCycles;
    settings.fSamplePeriod = doc.m_fSamplePeriod;
    settings.acquire = doc.AcquireModeNow();
    settings.robustness.hysteresisCodes = doc.m_fTriggerHysteresis.load();
    // Needs the period copied above: a holdoff of 0.001 s at 30 us per sample is 33.3 conversions,
    // kept as 34.
    settings.robustness.holdoffSamples =
        HoldoffSamples(doc.m_fTriggerHoldoff.load(), settings.fSamplePeriod);
    // Works from the capped count, so the part before the trigger always fits the buffer.
    settings.robustness.preTriggerSamples =
        PreTriggerSamples(settings.nSampleCount, doc.m_nTriggerPosition.load());
    return settings;
}

bool SameSweepShape(const SweepSettings& a, const SweepSettings& b) {
    // Floats are compared exactly, so even a slightly different sample period makes another shape.
    return a.nTriggerMode == b.nTriggerMode && a.nTriggerSlope == b.nTriggerSlope &&
           a.nTriggerLevel == b.nTriggerLevel && a.fYCorrection == b.fYCorrection &&
           a.nSampleCount == b.nSampleCount && a.nWaitCycles == b.nWaitCycles &&
           a.fSamplePeriod == b.fSamplePeriod && a.acquire == b.acquire &&
           a.robustness.hysteresisCodes == b.robustness.hysteresisCodes &&
           a.robustness.holdoffSamples == b.robustness.holdoffSamples &&
           a.robustness.preTriggerSamples == b.robustness.preTriggerSamples;
}
