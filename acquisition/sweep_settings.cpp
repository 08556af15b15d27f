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
    settings.robustness.hysteresisCodes = doc.m_fTriggerHysteresis.load();
    settings.robustness.holdoffSamples =
        HoldoffSamples(doc.m_fTriggerHoldoff.load(), settings.fSamplePeriod);
    settings.robustness.preTriggerSamples =
        PreTriggerSamples(settings.nSampleCount, doc.m_nTriggerPosition.load());
    return settings;
}
