#pragma once
// The one document: the sample buffer and every acquisition and display
// setting, read and written directly by the rest of the program. The fields
// the capture thread copies at the start of a sweep are atomic, so the
// user-interface thread may change them at any time.

#include "acquisition/acquire_mode.h"
#include "acquisition/document.h"
#include "acquisition/sample_buffer.h"
#include "acquisition/sweep_notify.h"
#include "acquisition/sweep_settings.h"
#include "acquisition/sweep_timing.h"
#include "acquisition/trigger_robustness.h"
#include "platform/event.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class CScopeDoc : public CDocument {
  public:
    CScopeDoc();
    ~CScopeDoc() override;

    // The document has no file format: nothing is stored or loaded.
    void Serialize() {}
    // Changes no field.
    bool OnNewDocument() override;

    SampleBuffer m_Samples;                       // published sweep and capture buffer
    SweepTiming m_SweepTiming;                    // each sweep's duration checked, its progress
    std::atomic<int32_t> m_bHighPriorityClass{0}; // never set: sweeps keep the process class
    std::atomic<int32_t> m_nTriggerLevel{26};     // view pixels above the baseline
    std::atomic<int32_t> m_nTriggerMode{1};       // 0 off, 1 software, 2 hardware
    std::atomic<int32_t> m_nTriggerSlope{1};      // nonzero rising, 0 falling
    int32_t m_nDemoMode = 1;                      // 0 live, 1 scrolling demo, 2..8 drifting demo
    int32_t m_nCursor1 = 409;                     // heights in pixels above the baseline
    int32_t m_nCursor2 = 82;
    int32_t m_nCursor3 = 0; // zero reference
    int32_t m_bShowTrace = 0;
    float m_fTimeBase = 1.0f;                   // view pixels per sample
    std::atomic<float> m_fSamplePeriod{1.0f};   // microseconds per sample, until measured or loaded
    std::atomic<float> m_fYCorrection{1.0f};    // view pixels per converter code
    float m_fInputCorrection = 1.0f;            // full scale is 5 V times this
    std::atomic<uint32_t> m_nSampleCount{6000}; // samples per sweep, 0..1,000,000
    int32_t m_bScrollSizeDirty = 1;
    uint32_t m_nScrollWidth = 6000; // at most 32767
    // The trigger's noise reject, holdoff and position: not in the
    // configuration file (the profile keeps them); all 0 is the plain trigger.
    std::atomic<float> m_fTriggerHysteresis{0.0f}; // converter codes
    std::atomic<float> m_fTriggerHoldoff{0.0f};    // seconds
    std::atomic<int32_t> m_nTriggerPosition{0};    // percent of the sweep before the trigger
    TriggerHistory m_TriggerHistory;
    // The acquisition type (AcquireType), the sweeps an average takes and
    // the conversions behind each sample of high resolution and peak detect;
    // kept in the profile, not the configuration file.
    std::atomic<int32_t> m_nAcquireType{0};
    std::atomic<uint32_t> m_nAverageCount{16};
    std::atomic<uint32_t> m_nResolutionFactor{16};
    SweepAverager m_Averager;           // the capture thread's alone,
    SweepSettings m_AveragedSettings;   // with the settings its sweeps were taken at
    AcquireMode AcquireModeNow() const; // the capture thread's alone

    platform::EventHandle m_hStartEvent;  // auto-reset: one sweep request
    platform::EventHandle m_hIdleEvent;   // manual-reset, set while the port is free
    platform::EventHandle m_hStopEvent;   // auto-reset: the capture thread leaves
    platform::EventHandle m_hExitedEvent; // auto-reset: set as the capture thread leaves

    std::unique_ptr<std::thread> m_pCaptureThread;
    std::atomic<SweepNotifyTarget*> m_hNotifyWnd{nullptr};
};
