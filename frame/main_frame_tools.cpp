// The Tools menu's two hardware tests and the speed measurement on request.
// Each takes the port from the capture thread before it drives it (a sweep
// under way is cut short, so the dialog opens at once). The tests leave the
// scope on hold; the measurement lets a run go on. A One record that the
// claim cut short is asked for again when the port is free.

#include "acquisition/capture.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "acquisition/speed.h"
#include "frame/main_frame.h"
#include "frame/tool_dialogs.h"
#include "platform/message_box.h"
#include "resources/ids.h"

void CMainFrame::SetToolDialogs(std::shared_ptr<HardwareToolDialogs> dialogs) {
    m_toolDialogs = std::move(dialogs);
    if (!m_toolDialogs)
        return;
    SetCommandHandler(ids::ID_PORT_TEST, [this] { OnPortTest(); });
    SetCommandHandler(ids::ID_ADC_TEST, [this] { OnAdcTest(); });
}

void CMainFrame::OnPortTest() {
    if (!m_pActiveDoc || !m_toolDialogs)
        return;
    // Demo mode has never asked for a sweep, so the port is free already and
    // the demo keeps moving behind the dialog.
    if (m_pActiveDoc->m_nDemoMode != 0) {
        m_toolDialogs->RunPortTest();
        return;
    }
    const bool oneRecordOwed = OneRecordOwed();
    OnHold();
    {
        const PortClaim claim = ClaimPortFromCapture(*m_pActiveDoc, "the port test");
        if (claim.Granted())
            m_toolDialogs->RunPortTest();
        else
            SayPortRefused(claim.Refusal());
    }
    if (oneRecordOwed)
        RequestOneRecord();
}

void CMainFrame::OnAdcTest() {
    if (!m_pActiveDoc || !m_toolDialogs)
        return;
    const bool oneRecordOwed = OneRecordOwed();
    OnHold();
    RunAdcTestOnClaimedPort();
    // The record asked for before the test was cut short by it: it is taken
    // now, with whatever the test changed.
    if (oneRecordOwed)
        RequestOneRecord();
}

void CMainFrame::SayPortRefused(const std::string& why) {
    platform::AfxMessageBox(why, platform::kMbOk | platform::kMbIconExclamation);
}

void CMainFrame::RunAdcTestOnClaimedPort() {
    CScopeDoc& doc = *m_pActiveDoc;
    // The claim lasts until the measurement below has finished, so that no
    // sweep that was requested just before can run beside it.
    const PortClaim claim = ClaimPortFromCapture(doc, "the converter test");
    if (!claim.Granted()) {
        SayPortRefused(claim.Refusal());
        return;
    }
    const std::optional<int16_t> chosen =
        m_toolDialogs->RunAdcTest(g_nWaitCycles, doc.m_fInputCorrection);
    if (!chosen)
        return;
    g_bConfigClean = 0;
    g_nWaitCycles = static_cast<uint16_t>(*chosen);
    MeasureSamplingSpeed(&doc);
    ShowSamplePeriod();
    doc.UpdateAllViews(nullptr, 0);
}

void CMainFrame::OnMeasureSpeedAgain() {
    if (!m_pActiveDoc || m_nRunState == RunState::kRolling)
        return;
    const bool wasRunning = m_nRunState == RunState::kRunning;
    const bool oneRecordOwed = OneRecordOwed();
    if (wasRunning)
        OnHold();
    MeasureSpeedOnClaimedPort();
    if (oneRecordOwed)
        RequestOneRecord();
    else if (wasRunning)
        OnRun();
}

void CMainFrame::MeasureSpeedOnClaimedPort() {
    CScopeDoc& doc = *m_pActiveDoc;
    const PortClaim claim = ClaimPortFromCapture(doc, "the speed measurement");
    if (!claim.Granted()) {
        SayPortRefused(claim.Refusal());
        return;
    }
    const float before = doc.m_fSamplePeriod;
    MeasureSamplingSpeed(&doc);
    // The sweeps judged against the old period say nothing about the new one.
    doc.m_SweepTiming.Forget();
    // The configuration keeps the period: a new one is a change to save.
    if (doc.m_fSamplePeriod != before)
        g_bConfigClean = 0;
    ShowSamplePeriod();
    doc.UpdateAllViews(nullptr, 0);
}
