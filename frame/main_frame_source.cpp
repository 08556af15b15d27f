// Changing the signal source while the program runs.

#include "acquisition/capture.h"
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/speed.h"
#include "frame/main_frame.h"
#include "platform/message_box.h"

bool CMainFrame::ChangeSignalSource(const SourceChange& change) {
    if (!m_pActiveDoc || !change)
        return false;
    const bool wasRunning = m_nRunState == RunState::kRunning;
    OnHold();
    // The new source's period is measured into the live settings, not into
    // those of a recording on view.
    LeaveRecording();
    bool changed = false;
    std::string why;
    {
        // The capture thread leaves the port before it changes hands (a sweep
        // under way is cut short), and a new one starts as the claim ends:
        // direct I/O is granted to the threads started after it.
        const PortClaim claim = ClaimPortFromCapture(*m_pActiveDoc, "the change of signal source");
        LiveSource source;
        if (claim.Granted())
            changed = change(source, why);
        else
            why = claim.Refusal();
        if (changed) {
            m_source = std::move(source);
            ShowLiveSource();
            StartupPortCheck();
            SetBidirectionalMode();
            // Each source has its own access cost, and the time axis rests on it.
            MeasureSamplingSpeed(m_pActiveDoc);
            ShowSamplePeriod();
            m_pActiveDoc->UpdateAllViews(nullptr, 0);
        }
    }
    if (!changed)
        platform::ShowMessageBox(this, why, platform::kAppName, platform::kMbIconExclamation);
    if (wasRunning)
        OnRun();
    UpdateCommandUI();
    return changed;
}

void CMainFrame::OnPortFailure(const std::string& what) {
    if (!m_pActiveDoc || !m_portFailure.empty())
        return;
    m_portFailure = what;
    m_oneRecordGeneration.reset(); // the port failed the record: it is not asked again
    OnHold();
    // A request made before the hold would only fail again.
    platform::ResetEvent(m_pActiveDoc->m_hStartEvent);
    UpdateCommandUI();
    // Whoever waits for the sweep learns that none comes.
    m_pActiveDoc->UpdateAllViews(nullptr, 0);
    platform::ShowMessageBox(this,
                             "Sampling stopped: " + what +
                                 "\n\nThe scope holds. Check the port (cable, card, driver), "
                                 "then press Run, or choose another source with Tools > Signal "
                                 "source...",
                             platform::kAppName, platform::kMbIconExclamation);
}
