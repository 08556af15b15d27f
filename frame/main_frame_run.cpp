// Run control: Run, Hold, One record, the trigger commands, the frame's
// timer (live requests or the demo animation) and the sweep-done event.

#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "frame/config_file.h"
#include "frame/demo_signal.h"
#include "frame/main_frame.h"

#include <algorithm>
#include <cstdlib>

void CMainFrame::StartTimer(int periodMs) {
    m_timer.stop();
    m_timer.start(periodMs);
}

void CMainFrame::OnRun() {
    if (!m_pActiveDoc)
        return;
    LeaveRollOnView(); // live sweeps replace it
    LeaveRoll();
    LeaveRecording();
    m_pActiveDoc->m_nDemoMode = 0;
    m_pActiveDoc->m_bShowTrace = 1;
    m_nRunState = RunState::kRunning;
    m_portFailure.clear();         // a port failure is said again if it comes again
    m_oneRecordGeneration.reset(); // the timer's requests take over
    StartTimer(40);
}

void CMainFrame::OnHold() {
    m_timer.stop();
    LeaveRoll();
    m_nRunState = RunState::kHeld;
}

void CMainFrame::OnOneRecord() {
    if (!m_pActiveDoc)
        return;
    LeaveRollOnView(); // the record replaces it
    LeaveRoll();
    LeaveRecording();
    m_pActiveDoc->m_nDemoMode = 0;
    m_pActiveDoc->m_bShowTrace = 1;
    m_timer.stop();
    m_nRunState = RunState::kHeld;
    m_portFailure.clear();
    RequestOneRecord();
}

void CMainFrame::RequestOneRecord() {
    {
        // A sweep under way was asked for before this one: the record is the
        // sweep after it.
        const auto samples = m_pActiveDoc->m_Samples.Lock();
        m_oneRecordGeneration = samples.generation() + (samples.capturing() ? 2 : 1);
    }
    platform::SetEvent(m_pActiveDoc->m_hStartEvent);
}

bool CMainFrame::OneRecordOwed() const {
    return m_oneRecordGeneration && m_pActiveDoc &&
           m_pActiveDoc->m_Samples.Lock().generation() < *m_oneRecordGeneration;
}

void CMainFrame::OnTriggerMode(int mode) {
    if (!m_pActiveDoc)
        return;
    m_pActiveDoc->m_nTriggerMode = mode;
    m_pActiveDoc->UpdateAllViews(nullptr, 0);
    g_bConfigClean = 0;
}

void CMainFrame::OnTriggerSlope(int slope) {
    if (!m_pActiveDoc)
        return;
    m_pActiveDoc->m_nTriggerSlope = slope;
    g_bConfigClean = 0;
}

void CMainFrame::OnTimer() {
    if (!m_pActiveDoc)
        return;
    if (m_nRunState == RunState::kRolling) {
        OnRollTick();
        return;
    }
    CScopeDoc& doc = *m_pActiveDoc;
    if (doc.m_nDemoMode == 0) {
        platform::SetEvent(doc.m_hStartEvent);
    } else {
        const auto count = static_cast<uint32_t>(
            std::min<std::size_t>(doc.m_nSampleCount, SampleBuffer::kCapacity));
        {
            auto samples = doc.m_Samples.Lock();
            if (doc.m_nDemoMode == 1)
                ScrollDemoStep(samples.data(), count);
            else
                DriftDemoStep(samples.data(), count, std::rand() % 3 - 1);
        }
        doc.UpdateAllViews(nullptr, 0);
    }
    UpdateCommandUI();
}

void CMainFrame::OnSweepDone() {
    // A notification still queued when the frame shut down finds the thread
    // gone and the document perhaps going: nothing to show any more.
    if (m_bShutDown)
        return;
    // A sweep already under way when a recording was opened lands on it:
    // the recording's part on view goes back.
    if (RecordingOpen())
        m_pRecording->Show();
    if (m_pActiveDoc)
        m_pActiveDoc->UpdateAllViews(nullptr, 0);
    UpdateCommandUI();
}

void CMainFrame::OnSaveConfiguration() {
    if (!m_pActiveDoc)
        return;
    // The document holds the live settings alone, whatever is on view.
    SaveConfiguration(*m_pActiveDoc, m_configUse.file);
}
