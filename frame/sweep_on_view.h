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

// The last published sweep with the length it was captured with; before the
// first sweep, the demo signal at the current length. The buffer is locked
// only for the copy.
SweepOnView CopySweepOnView(CScopeDoc& doc);
