#include "frame/sweep_on_view.h"

#include "acquisition/scope_doc.h"
#include "frame/sweep_outputs.h"

#include <algorithm>

SweepOnView CopySweepOnView(CScopeDoc& doc) {
    SweepOnView sweep;
    auto samples = doc.m_Samples.Lock();
    const OnView onView = DescribeOnView(doc, samples);
    sweep.samplePeriodUs = onView.samplePeriodUs;
    sweep.inputCorrection = onView.inputCorrection;
    sweep.demo = onView.demo;
    const std::span<const uint8_t> described = DescribedSamples(samples, onView);
    sweep.codes.assign(described.begin(), described.end());
    return sweep;
}
