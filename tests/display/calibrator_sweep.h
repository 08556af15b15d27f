#pragma once
// A sweep of the simulated 1 kHz calibrator, taken on the virtual clock and
// published by the capture path, for the tests that paint or print it.

#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "acquisition/sweep.h"
#include "platform/priority.h"
#include "platform/simulated_converter.h"

#include <gtest/gtest.h>
#include <memory>

inline void CaptureCalibratorSweep(CScopeDoc& doc, uint32_t count) {
    platform::RecordingPriorityControl priorities; // never real-time in a test
    platform::ScopedPriorityControl usePriorities{priorities};
    auto converter =
        platform::CreateCalibratedConverter(std::make_shared<platform::VirtualBusClock>());
    platform::PortBackend* previous = GetPortBackend();
    SetPortBackend(converter.get());
    ResetProcessSettings();
    doc.m_nTriggerMode = 0;
    doc.m_nSampleCount = count;
    EXPECT_EQ(RunSweep(doc), SweepEnd::kCompleted);
    SetPortBackend(previous);
}
