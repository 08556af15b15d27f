/*
 * Copies what is on view out of the shared buffer and measures such a copy. One description, taken
 * under the lock, selects codes, values and pairs alike, so they all belong to the same sweep.
 */
#include "frame/sweep_on_view.h"

#include "acquisition/scope_doc.h"
#include "analysis/measurements.h"
#include "frame/sweep_outputs.h"

#include <algorithm>

SweepOnView CopySweepOnView(CScopeDoc& doc) {
    SweepOnView sweep;
    // Held until the function returns; the spans below own no samples, so their contents are
    // copied before then.
    auto samples = doc.m_Samples.Lock();
    const OnView onView = DescribeOnView(doc, samples);
    sweep.samplePeriodUs = onView.samplePeriodUs;
    sweep.inputCorrection = onView.inputCorrection;
    sweep.demo = onView.demo;
    const std::span<const uint8_t> described = DescribedSamples(samples, onView);
    sweep.codes.assign(described.begin(), described.end());
    sweep.values = DescribedValues(samples, onView);
    const std::span<const float> pairs = DescribedPairs(samples, onView);
    sweep.pairs.assign(pairs.begin(), pairs.end());
    return sweep;
}

analysis::SweepMeasurements MeasureSweepOnView(const SweepOnView& sweep) {
    // No values means plain codes, which are measured without pairs.
    if (sweep.values.empty())
        return analysis::MeasureSweep(sweep.codes, sweep.samplePeriodUs, sweep.inputCorrection);
    return analysis::MeasureProcessedSweep(sweep.values, sweep.samplePeriodUs,
                                           sweep.inputCorrection, sweep.pairs);
}
