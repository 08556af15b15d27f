#include "frame/sweep_on_view.h"

#include "acquisition/scope_doc.h"

#include <algorithm>

SweepOnView CopySweepOnView(CScopeDoc& doc) {
    SweepOnView sweep;
    // The one place that says what period the sweep on view was taken with.
    sweep.samplePeriodUs = doc.m_fSamplePeriod;
    sweep.inputCorrection = doc.m_fInputCorrection;
    sweep.demo = doc.m_nDemoMode != 0;
    auto samples = doc.m_Samples.Lock();
    const std::size_t count =
        samples.generation() == 0
            ? std::min<std::size_t>(doc.m_nSampleCount.load(), SampleBuffer::kCapacity)
            : samples.count();
    sweep.codes.assign(samples.data(), samples.data() + count);
    return sweep;
}
