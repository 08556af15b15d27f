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
};

// What is on view as it describes itself (DescribeOnView): the last sweep
// with the length and period it was taken with, the roll's newest samples or
// the part of a recording on view in the file's scale; before the first
// sweep, the demo signal at the current length. The buffer is locked only
// for the copy.
SweepOnView CopySweepOnView(CScopeDoc& doc);
