#pragma once
// The scene the paint benchmarks draw: the simulated calibrator in a
// 1,000,000-sample sweep, shown at time base 0.025 in a 1000 x 500 view with
// software trigger, every annotation and a measurement box.

#include "acquisition/scope_doc.h"
#include "display/scope_view.h"

#include <cmath>
#include <cstdint>

inline constexpr uint32_t kSamples = 1'000'000;

// The simulated calibrator as the converter sees it: 1 kHz at about 1 us per
// sample, a little noise; count + 16 samples, the trigger search's look-ahead.
inline void FillCalibrator(uint8_t* samples, uint32_t count) {
    uint32_t noise = 12345;
    for (uint32_t i = 0; i < count + 16; ++i) {
        noise = noise * 1103515245u + 12345u;
        const double phase = std::fmod(i, 1000.0) / 1000.0;
        const int value = (phase < 0.5 ? 200 : 40) + int((noise >> 16) % 5) - 2;
        samples[i] = static_cast<uint8_t>(value);
    }
}

// The document's settings and the view's size and box of the worst paint.
inline void SetUpWorstCase(CScopeDoc& doc, CScopeView& view) {
    doc.m_nSampleCount = kSamples;
    doc.m_fTimeBase = 0.025f;
    doc.m_bShowTrace = 1;
    doc.m_nTriggerMode = 1;
    doc.m_nTriggerLevel = 120;
    doc.m_nDemoMode = 1;
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(1000, 500);
    view.show();
    view.OnInitialUpdate();
    view.m_ptBoxStart = {200, 100};
    view.m_ptBoxEnd = {450, 300};
}
