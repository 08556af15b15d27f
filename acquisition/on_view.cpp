/*
 * Works out how the samples on view are to be read, and hands out their wide values where these
 * apply. ResolveOnView merges a description with the document's live settings, or uses the live
 * settings alone when there is none; the other two description functions lead to it. The resulting
 * OnView then goes, with the same locked buffer, to DescribedValues or DescribedPairs.
 */
#include "acquisition/on_view.h"

#include "acquisition/scope_doc.h"

#include <algorithm>

// The inverse of the function below: 5/256 V per code gives a correction of 1, and twice that
// gives 2.
double InputCorrectionForVoltsPerCode(double voltsPerCode) {
    return voltsPerCode * 256.0 / 5.0;
}

double VoltsPerCodeForInputCorrection(double inputCorrection) {
    return 5.0 * inputCorrection / 256.0;
}

OnView ResolveOnView(const CScopeDoc& doc, const OnViewDescription* description) {
    OnView onView;
    onView.demo = doc.m_nDemoMode != 0;
    const uint32_t sweepLength = static_cast<uint32_t>(
        std::min<std::size_t>(doc.m_nSampleCount.load(), SampleBuffer::kCapacity));
    if (!description) {
        onView.count = sweepLength;
        onView.samplePeriodUs = doc.m_fSamplePeriod.load();
        onView.inputCorrection = doc.m_fInputCorrection;
        onView.drawnLength = sweepLength;
        onView.triggerMode = doc.m_nTriggerMode.load();
        return onView;
    }
    // Clipped before count, so the subtraction below cannot wrap; a first at or beyond the
    // capacity leaves a count of 0.
    onView.first = std::min<std::size_t>(description->first, SampleBuffer::kCapacity);
    onView.count =
        std::min<std::size_t>(description->count, SampleBuffer::kCapacity - onView.first);
    onView.samplePeriodUs = description->samplePeriodUs;
    onView.inputCorrection = description->voltsPerCode
                                 ? InputCorrectionForVoltsPerCode(*description->voltsPerCode)
                                 : doc.m_fInputCorrection;
    onView.sourceStart = description->sourceStart;
    onView.drawnLength = description->drawnLength ? std::min<uint32_t>(*description->drawnLength,
                                                                       SampleBuffer::kCapacity)
                                                  : sweepLength;
    onView.triggerMode = description->triggerApplies ? doc.m_nTriggerMode.load() : 0;
    onView.bits = description->bits;
    onView.gaps = description->gaps;
    return onView;
}

OnView DescribeOnView(const CScopeDoc& doc, const SampleBuffer::Guard& samples) {
    return ResolveOnView(doc, samples.described() ? &samples.description() : nullptr);
}

OnView CurrentOnView(CScopeDoc& doc) {
    // The lock lasts until the result is complete; OnView holds values only, so it can be used
    // afterwards.
    const auto samples = doc.m_Samples.Lock();
    return DescribeOnView(doc, samples);
}

namespace {

// The buffer's wide samples describe exactly what is on view: a processed
// sweep from the buffer's start.
WideSamples WideOnView(const SampleBuffer::Guard& samples, const OnView& onView) {
    // Wide samples are indexed from the buffer's start, so a view that begins later or runs past
    // the stored count must not use them.
    if (!samples.described() || onView.first != 0 || onView.count > samples.count())
        return WideSamples::kNone;
    return samples.description().wide;
}

} // namespace

std::vector<float> DescribedValues(const SampleBuffer::Guard& samples, const OnView& onView) {
    const float* wide = samples.wide();
    switch (WideOnView(samples, onView)) {
    case WideSamples::kValues:
        return std::vector<float>(wide, wide + onView.count);
    case WideSamples::kPairs: {
        std::vector<float> middles(onView.count);
        // A pair of 10 and 13 gives 11.5, where the byte buffer holds 11.
        for (std::size_t i = 0; i < onView.count; ++i)
            middles[i] = (wide[2 * i] + wide[2 * i + 1]) * 0.5f;
        return middles;
    }
    case WideSamples::kNone:
        break;
    }
    return {};
}

std::span<const float> DescribedPairs(const SampleBuffer::Guard& samples, const OnView& onView) {
    if (WideOnView(samples, onView) != WideSamples::kPairs)
        return {};
    // Points into the buffer itself, so the caller must keep the guard while using it.
    return {samples.wide(), 2 * onView.count};
}
