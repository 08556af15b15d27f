#pragma once
// The sweep on view, copied out for the outputs that leave the program (the
// SCPI waveform, the sigrok session): its codes and how to read them.

#include <cstdint>
#include <vector>

class CScopeDoc;

struct SweepOnView {
    std::vector<uint8_t> codes;
    double samplePeriodUs = 1.0;  // microseconds per sample
    double inputCorrection = 1.0; // full scale is 5 V times this
    bool demo = false;            // the start-up demo signal, not a capture
    // A processed sweep's fractional codes (see DescribedValues) and peak
    // detect's low/high pairs; empty for plain codes.
    std::vector<float> values;
    std::vector<float> pairs;
};

// What is on view as it describes itself (DescribeOnView): the last sweep
// with the length and period it was taken with, the roll's newest samples or
// the part of a recording on view in the file's scale; before the first
// sweep, the demo signal at the current length. The buffer is locked only
// for the copy.
SweepOnView CopySweepOnView(CScopeDoc& doc);

namespace analysis {
struct SweepMeasurements;
}
// The measurements of that copy: on the fractional codes where there are.
analysis::SweepMeasurements MeasureSweepOnView(const SweepOnView& sweep);
