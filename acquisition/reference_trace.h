#pragma once
// A reference trace: a sweep kept to compare the live signal against, as
// volts at the probe over time, so that it is drawn at the scales of
// whatever is on view (another sample period or input correction included).

#include <string>
#include <vector>

struct ReferenceTrace {
    std::vector<float> volts;    // one per sample, at the probe
    double samplePeriodUs = 1.0; // microseconds per sample
    std::string label;           // where it came from, for the picture's legend
};
