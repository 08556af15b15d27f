#include "frame/sweep_on_view.h"

#include "acquisition/scope_doc.h"
#include "frame/sweep_outputs.h"

#include <algorithm>

SweepOnView CopySweepOnView(CScopeDoc& doc) {
    SweepOnView sweep;
    sweep.inputCorrection = doc.m_fInputCorrection;
    auto samples = doc.m_Samples.Lock();
    const SweepSource source = DescribeSweep(doc, samples);
    sweep.samplePeriodUs = source.samplePeriodUs;
    sweep.demo = source.demo;
    const std::span<const uint8_t> described = DescribedSamples(samples, source);
    sweep.codes.assign(described.begin(), described.end());
    return sweep;
}
