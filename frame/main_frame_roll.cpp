// Roll mode: the dialog, the roll's run state, the view fed from the roll's
// ring on the frame's timer, and its end.

#include "acquisition/scope_doc.h"
#include "display/scope_view.h"
#include "frame/main_frame.h"
#include "frame/measurement_tracker.h"
#include "frame/roll_dlg.h"
#include "platform/message_box.h"

#include <QLabel>
#include <utility>

namespace {

// 25 pictures a second: above the 20 a chart recorder needs to look smooth.
constexpr int kRollTickMs = 40;

} // namespace

void CMainFrame::OnRoll() {
    if (!m_pActiveDoc)
        return;
    CScopeDoc& doc = *m_pActiveDoc;
    // High resolution takes k conversions a sample: its fastest roll is slower.
    const uint32_t maximum = MaximumRollRate(doc.m_fSamplePeriod, doc.AcquireModeNow());
    std::optional<RollRequest> request =
        m_promptRoll ? m_promptRoll(maximum) : RunRollDialog(this, maximum, m_lastRoll);
    if (!request)
        return;
    request->rateHz = std::clamp<uint32_t>(request->rateHz, 1, maximum);
    m_lastRoll = *request;
    OnHold();
    LeaveRecording();
    if (!m_pRoll) {
        m_pRoll = std::make_unique<RollControl>(doc);
        // A recording's file is finished on its own thread; its message (a
        // stop, a failed start) comes here when it is complete.
        m_pRoll->SetRecordingEndHandler([](const QString& message) {
            if (!message.isEmpty())
                platform::AfxMessageBox(message.toStdString(),
                                        platform::kMbOk | platform::kMbIconExclamation);
        });
    }
    QString error;
    auto pacer = m_makeRollPacer ? m_makeRollPacer() : std::make_shared<platform::MonotonicPacer>();
    // The roll may end by itself on its own thread; the frame hears of it on
    // its own, through a queued signal (the event is made by Qt, so nothing
    // of ours crosses the threads in it).
    auto onEnd = [this] { emit RollEndedPosted(); };
    if (!m_pRoll->Start(*request, std::move(pacer), std::move(onEnd), &error)) {
        platform::AfxMessageBox(error.toStdString(),
                                platform::kMbOk | platform::kMbIconExclamation);
        return;
    }
    m_nRunState = RunState::kRolling;
    m_bRollOnView = true;
    // Each roll is a new source of samples: its statistics start afresh.
    if (CMeasurementTracker* tracker = CMeasurementTracker::Of(*this))
        tracker->ResetStatistics();
    m_portFailure.clear();         // a port failure is said again if the roll meets one
    m_oneRecordGeneration.reset(); // the roll replaces a record still owed
    ShowSamplePeriod();            // the roll's: time read-outs and the rate field
    ShowInputScale();
    StartTimer(kRollTickMs);
    // The newest sample at the right edge, until the user moves away.
    if (auto* view = dynamic_cast<CScopeView*>(centralWidget()))
        view->FollowEnd();
    OnRollTick();
}

void CMainFrame::OnRollTick() {
    if (!Rolling() || !m_pActiveDoc)
        return;
    // The view keeps the newest sample at its right edge while it follows
    // the end (see ViewWindow).
    if (m_pRoll->ShowNewest())
        m_pActiveDoc->UpdateAllViews(nullptr, 0);
    m_sourceLabel->setText(m_pRoll->StatusText());
}

void CMainFrame::LeaveRoll() {
    if (!Rolling())
        return;
    m_timer.stop();
    m_pRoll->Stop();
    const std::string portFailure = m_pRoll->PortFailure();
    if (m_nRunState == RunState::kRolling)
        m_nRunState = RunState::kHeld;
    ShowLiveSource();
    ShowSamplePeriod();
    ShowInputScale();
    if (m_pActiveDoc)
        m_pActiveDoc->UpdateAllViews(nullptr, 0);
    // Said as a sweep's failure is: once, the scope held (the recording, if
    // any, keeps every sample taken before it).
    if (!portFailure.empty() && !m_bShutDown)
        OnPortFailure(portFailure);
}

void CMainFrame::OnRollEnded() {
    // The end of a roll that has been left already (and perhaps followed by
    // another) arrives late: it must not end the one now running.
    if (!Rolling() || !m_pRoll->Ended())
        return;
    LeaveRoll();
    UpdateCommandUI();
}

void CMainFrame::LeaveRollOnView() {
    if (!std::exchange(m_bRollOnView, false) || Rolling())
        return;
    // The held roll's period leaves the read-outs with it.
    ShowSamplePeriod();
    ShowInputScale();
}
