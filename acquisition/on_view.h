#pragma once
// What is on view, read against the live settings. The live sweep, the roll
// and a recording each publish their samples with an OnViewDescription (see
// sample_buffer.h); the view, the read-outs, the measurements, the spectrum,
// the exports, the session, printing and the SCPI waveform all read what is
// on view through DescribeOnView, never a copy of a setting kept to be put
// back. The document holds the live settings only, and no mode writes them.

#include "acquisition/sample_buffer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CScopeDoc;

struct OnView {
    std::size_t count = 0;        // the described samples
    double samplePeriodUs = 0.0;  // microseconds per sample
    bool demo = false;            // the start-up demo signal, not a capture
    std::size_t first = 0;        // where the samples begin in the buffer
    double inputCorrection = 1.0; // full scale is 5 V times this
    uint64_t sourceStart = 0;     // the first sample's index in its source
    uint32_t drawnLength = 0;     // samples the view draws from the buffer's start
    int32_t triggerMode = 0;      // the live mode where a trigger applies, else 0 (off)
    uint8_t bits = 8;
    std::vector<SampleGap> gaps; // filled runs, by index in the source
};

// How the samples in the locked buffer are read. Before anything described
// them (the demo signal), they are a live sweep at the live settings.
OnView DescribeOnView(const CScopeDoc& doc, const SampleBuffer::Guard& samples);
// The same for a description that is not (yet) in the buffer; none: the live
// settings alone, as the control bar shows them when no mode is on.
OnView ResolveOnView(const CScopeDoc& doc, const OnViewDescription* description);
// Locks the buffer for the description only.
OnView CurrentOnView(CScopeDoc& doc);

// The samples that description covers, in the locked buffer.
inline std::span<const uint8_t> DescribedSamples(const SampleBuffer::Guard& samples,
                                                 const OnView& onView) {
    return {samples.data() + onView.first, onView.count};
}

// A processed sweep's samples as fractional codes: an average's or high
// resolution's values, or the middle of each of peak detect's low/high
// pairs. Empty when the samples on view are plain converter codes (a
// normal sweep, the roll, a recording), which DescribedSamples then gives.
std::vector<float> DescribedValues(const SampleBuffer::Guard& samples, const OnView& onView);
// Peak detect's low and high of each sample on view (two floats per
// sample); empty for any other samples.
std::span<const float> DescribedPairs(const SampleBuffer::Guard& samples, const OnView& onView);

// Full scale is 5 V times the input correction; a code is a 256th of it.
double InputCorrectionForVoltsPerCode(double voltsPerCode);
double VoltsPerCodeForInputCorrection(double inputCorrection);
