// The start-up sequence, run on the frame's first show: port access, port
// check and set-up, configuration, speed measurement, control-bar values,
// demo signal, capture thread and timer, in this order.

#include "acquisition/capture.h"
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "acquisition/speed.h"
#include "frame/config_file.h"
#include "frame/control_bar.h"
#include "frame/control_bar_values.h"
#include "frame/demo_signal.h"
#include "frame/main_frame.h"
#include "platform/message_box.h"
#include "resources/ids.h"

#include <QLabel>
#include <QMenuBar>
#include <QSlider>
#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

constexpr const char* kNotBidirectionalText =
    "Your LPT1 is NOT a bidirectional port.\nDo not use any input devices on it !\n\n(bit5 of "
    "contol port doesn't set to high)";

} // namespace

// The order carries dependencies. Port access comes before the capture thread starts, since direct
// I/O is granted only to threads started after it. The configuration is loaded before the fields
// and sliders that display it, and the demo buffer is filled before the timer animates it.
void CMainFrame::RunStartup() {
    if (!m_pActiveDoc)
        return;
    StartupPortAccess();
    StartupPortCheck();
    SetBidirectionalMode();
    // The defaults apply only when the load fails and the start-up options ask for them; otherwise
    // the three positions stay as they are.
    if (!LoadConfiguration(*m_pActiveDoc, m_configUse.file) &&
        m_configUse.bDefaultSlidersWithoutFile) {
        g_nTimeBasePos = kTimeBaseDefault;
        g_nYBasePos = kYBaseDefault;
        g_nCorrectionPos = kCorrectionDefault;
    }
    g_strSampleBuffer = FormatSampleCount(m_pActiveDoc->m_nSampleCount);
    // Measured before StartupFields, which prints the sample period. The capture thread does not
    // run yet, so no port claim is taken here, unlike in ChangeSignalSource.
    if (g_bMeasureSpeedAtStart)
        MeasureSamplingSpeed(m_pActiveDoc);
    StartupFields();
    m_pActiveDoc->m_bScrollSizeDirty = 1;
    StartupSliders();
    StartupDemo();
    StartupCaptureAndTimer();
    UpdateCommandUI();
    // The view takes the keys, so the arrow accelerators page it from the start.
    if (centralWidget())
        centralWidget()->setFocus();
    // Without the demo the live signal is on screen at once.
    if (!g_bStartWithDemo)
        OnCommand(ids::ID_RUN);
}

void CMainFrame::StartupPortAccess() {
    if (m_portAccessStep)
        m_source = m_portAccessStep();
    ShowLiveSource();
    // Only where a port exists and access was refused is there something to do.
    if (!m_source.bRealPort && !m_source.hint.empty())
        platform::ShowMessageBox(this, m_source.hint, platform::kAppName,
                                 platform::kMbIconAsterisk);
}

// Also puts the label back after a roll or a recording has written its own status there.
void CMainFrame::ShowLiveSource() {
    const QString source = m_source.description.empty()
                               ? QStringLiteral("unknown")
                               : QString::fromStdString(m_source.description);
    m_sourceLabel->setText(QStringLiteral("Signal source: %1").arg(source));
    m_sourceLabel->setToolTip(QString::fromStdString(m_source.hint));
    menuBar()->updateGeometry();
    menuBar()->adjustSize();
}

void CMainFrame::StartupPortCheck() {
    if (!CheckBidirectional())
        platform::ShowMessageBox(this, kNotBidirectionalText, "Warning",
                                 platform::kMbIconExclamation);
}

void CMainFrame::StartupFields() {
    g_nSampleCountEntry = static_cast<int32_t>(m_pActiveDoc->m_nSampleCount.load());
    m_controlBar->SetText(ids::IDC_SAMPLING_RATE, QString::fromStdString(FormatSamplingPeriod(
                                                      m_pActiveDoc->m_fSamplePeriod)));
    m_controlBar->SetText(ids::IDC_SAMPLE_BUFFER,
                          QString::fromStdString(FormatSampleCount(g_nSampleCountEntry)));
}

void CMainFrame::StartupSliders() {
    struct Range {
        int id, min, max;
        uint16_t position;
    };
    const Range ranges[] = {
        {ids::IDC_TIMEBASE_SLIDER, kTimeBaseMin, kTimeBaseMax, g_nTimeBasePos},
        {ids::IDC_YBASE_SLIDER, kYBaseMin, kYBaseMax, g_nYBasePos},
        {ids::IDC_CORRECTION_SLIDER, kCorrectionMin, kCorrectionMax, g_nCorrectionPos},
    };
    for (const Range& range : ranges) {
        QSlider* slider = m_controlBar->Slider(range.id);
        // Setting the range or the value would emit change signals while the other sliders are
        // still unset, so they are held back and the three draw handlers are called once after the
        // loop.
        const QSignalBlocker blocker(slider);
        // The range goes first because setValue clamps to the range in force: at Qt's default of 0
        // to 99, a position of 300 would end up as 99.
        slider->setRange(range.min, range.max);
        slider->setValue(range.position); // the slider clamps
    }
    g_fLastTimeBase = 1.0f;
    // The repaints that follow the positions derive the three scale factors.
    OnTimeBaseDraw();
    OnYBaseDraw();
    OnCorrectionDraw();
}

void CMainFrame::StartupDemo() {
    if (!g_bStartWithDemo)
        m_pActiveDoc->m_nDemoMode = 0;
    if (m_pActiveDoc->m_nDemoMode == 0)
        return;
    m_pActiveDoc->m_bShowTrace = 1;
    // This seed also serves the later draws, the choice of animation and the drift steps in
    // OnTimer.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const auto k = static_cast<DemoWaveform>(std::rand() % 4);
    auto samples = m_pActiveDoc->m_Samples.Lock();
    // Capped at the buffer's capacity, so a larger sample count cannot make the fill run past its
    // end. The lock is held until the method returns.
    const auto count = static_cast<uint32_t>(
        std::min<std::size_t>(m_pActiveDoc->m_nSampleCount, SampleBuffer::kCapacity));
    FillDemoWaveform(samples.data(), count, k);
}

void CMainFrame::StartupCaptureAndTimer() {
    StartCaptureThread(*m_pActiveDoc);
    m_pActiveDoc->m_hNotifyWnd = this;
    if (m_pActiveDoc->m_nDemoMode != 0) {
        // The result runs from 1 to 8 and is never 0, which OnTimer takes as live sampling: a draw
        // of 16 gives 1, which scrolls, and 23 gives 8, which drifts like every value but 1. In
        // live mode no timer starts here, because OnRun starts its own.
        m_pActiveDoc->m_nDemoMode = std::rand() % 8 + 1;
        StartTimer(20);
    }
}
