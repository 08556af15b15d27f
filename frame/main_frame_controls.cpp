// The control bar's handlers: the three sliders with their read-outs, the
// keyboard steps, the "default" button and the "Sample buffer" field.

#include "acquisition/on_view.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "frame/control_bar.h"
#include "frame/control_bar_values.h"
#include "frame/main_frame.h"
#include "resources/ids.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace {

QString FromStd(const std::string& text) {
    return QString::fromUtf8(text.c_str());
}

} // namespace

void CMainFrame::ConnectControlBar() {
    using namespace ids;
    const std::pair<int, void (CMainFrame::*)()> sliders[] = {
        {IDC_TIMEBASE_SLIDER, &CMainFrame::OnTimeBaseDraw},
        {IDC_YBASE_SLIDER, &CMainFrame::OnYBaseDraw},
        {IDC_CORRECTION_SLIDER, &CMainFrame::OnCorrectionDraw},
    };
    for (const auto& [id, handler] : sliders) {
        QSlider* slider = m_controlBar->Slider(id);
        connect(slider, &QSlider::valueChanged, this, handler);
        // Accelerators, not the slider, own the arrow keys of the window.
        slider->setFocusPolicy(Qt::ClickFocus);
    }
    connect(m_controlBar->Button(IDC_DEFAULT_SLIDERS), &QPushButton::clicked, this, [this] {
        OnDefaultSliders();
        UpdateCommandUI();
    });
    QLineEdit* sampleBuffer = m_controlBar->Edit(IDC_SAMPLE_BUFFER);
    connect(sampleBuffer, &QLineEdit::textChanged, this, &CMainFrame::OnSampleBufferChange);
    connect(sampleBuffer, &QLineEdit::textEdited, this, [this] { m_bSampleBufferPending = true; });
    connect(sampleBuffer, &QLineEdit::returnPressed, this, &CMainFrame::OnSampleBufferMaxText);
    sampleBuffer->installEventFilter(this);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_controlBar->Control(ids::IDC_SAMPLE_BUFFER)) {
        if (event->type() == QEvent::FocusOut)
            OnSampleBufferKillFocus();
        // The field does not scroll: a character that would go past its
        // visible width is not inserted, and the refusal commits the length.
        if (event->type() == QEvent::KeyPress &&
            RefusesSampleBufferKey(*static_cast<QKeyEvent*>(event))) {
            OnSampleBufferMaxText();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::RefusesSampleBufferKey(const QKeyEvent& key) const {
    if (key.text().isEmpty() || !key.text().at(0).isPrint() ||
        (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QLineEdit* field = m_controlBar->Edit(ids::IDC_SAMPLE_BUFFER);
    QString after = field->text();
    int at = field->cursorPosition();
    if (field->hasSelectedText()) {
        at = field->selectionStart();
        after.remove(at, static_cast<int>(field->selectedText().size()));
    }
    after.insert(at, key.text());
    return !TextFitsEdit(field, after);
}

void CMainFrame::SetSliderPos(int sliderId, int position) {
    QSlider* slider = m_controlBar->Slider(sliderId);
    {
        const QSignalBlocker blocker(slider);
        slider->setValue(position);
    }
    slider->update();
    // The repaint runs the handler, moved or not.
    if (sliderId == ids::IDC_TIMEBASE_SLIDER)
        OnTimeBaseDraw();
    else if (sliderId == ids::IDC_YBASE_SLIDER)
        OnYBaseDraw();
    else if (sliderId == ids::IDC_CORRECTION_SLIDER)
        OnCorrectionDraw();
}

void CMainFrame::OnTimeBaseDraw() {
    if (!m_pActiveDoc)
        return;
    CScopeDoc& doc = *m_pActiveDoc;
    const int position = m_controlBar->Slider(ids::IDC_TIMEBASE_SLIDER)->value();
    // A recording's overview reaches past the live range; the configuration
    // keeps the live range's end.
    g_nTimeBasePos = static_cast<uint16_t>(std::min(position, kTimeBaseMax));
    doc.m_fTimeBase = TimeBaseForPosition(position);
    if (doc.m_fTimeBase != g_fLastTimeBase) {
        g_fLastTimeBase = doc.m_fTimeBase;
        doc.m_bScrollSizeDirty = 1;
        g_bConfigClean = 0;
    }
    m_controlBar->SetText(ids::IDC_TIMEBASE_READOUT,
                          FromStd(FormatTimePerPixel(ModeScale().samplePeriodUs, doc.m_fTimeBase)));
    doc.UpdateAllViews(nullptr, 0);
}

void CMainFrame::OnYBaseDraw() {
    if (!m_pActiveDoc)
        return;
    CScopeDoc& doc = *m_pActiveDoc;
    const int position = m_controlBar->Slider(ids::IDC_YBASE_SLIDER)->value();
    g_nYBasePos = static_cast<uint16_t>(position);
    g_bConfigClean = 0;
    doc.m_fYCorrection = YCorrectionForPosition(position);
    // How what is on view is drawn: in its own scale.
    m_controlBar->SetText(
        ids::IDC_YBASE_READOUT,
        FromStd(FormatMillivoltsPerPixel(ModeScale().inputCorrection, doc.m_fYCorrection)));
    doc.UpdateAllViews(nullptr, 0);
}

void CMainFrame::OnCorrectionDraw() {
    if (!m_pActiveDoc)
        return;
    CScopeDoc& doc = *m_pActiveDoc;
    const int position = m_controlBar->Slider(ids::IDC_CORRECTION_SLIDER)->value();
    g_nCorrectionPos = static_cast<uint16_t>(position);
    g_bConfigClean = 0;
    doc.m_fInputCorrection = InputCorrectionForPosition(position);
    // The slider's own read-out is its live value, whatever is on view.
    m_controlBar->SetText(ids::IDC_MAX_INPUT_READOUT,
                          FromStd(FormatMaxInput(doc.m_fInputCorrection)));
    // The Y slider's repaint refreshes the mV/pixel read-out and the views.
    m_controlBar->Slider(ids::IDC_YBASE_SLIDER)->update();
    OnYBaseDraw();
}

void CMainFrame::OnStepSlider(int sliderId, int delta) {
    SetSliderPos(sliderId, m_controlBar->Slider(sliderId)->value() + delta);
}

void CMainFrame::OnDefaultSliders() {
    SetSliderPos(ids::IDC_TIMEBASE_SLIDER, kTimeBaseDefault);
    SetSliderPos(ids::IDC_YBASE_SLIDER, kYBaseDefault);
    SetSliderPos(ids::IDC_CORRECTION_SLIDER, kCorrectionDefault);
}

OnView CMainFrame::ModeScale() const {
    // The roll or the recording describes what it puts on view; without
    // either, the live settings are what the next sweep is taken with.
    std::optional<OnViewDescription> description;
    if (Rolling())
        description = m_pRoll->Description();
    else if (RecordingOpen())
        description = m_pRecording->Description();
    else if (m_bRollOnView && m_pRoll)
        // Held or ended, the roll's last screen stays on view in its period.
        description = m_pRoll->Description();
    return ResolveOnView(*m_pActiveDoc, description ? &*description : nullptr);
}

void CMainFrame::ShowSamplePeriod() {
    if (!m_pActiveDoc)
        return;
    const float period = ModeScale().samplePeriodUs;
    m_controlBar->SetText(ids::IDC_TIMEBASE_READOUT,
                          FromStd(FormatTimePerPixel(period, m_pActiveDoc->m_fTimeBase)));
    m_controlBar->SetText(ids::IDC_SAMPLING_RATE, FromStd(FormatSamplingPeriod(period)));
}

void CMainFrame::ShowInputScale() {
    if (!m_pActiveDoc)
        return;
    const CScopeDoc& doc = *m_pActiveDoc;
    m_controlBar->SetText(ids::IDC_MAX_INPUT_READOUT,
                          FromStd(FormatMaxInput(doc.m_fInputCorrection)));
    m_controlBar->SetText(
        ids::IDC_YBASE_READOUT,
        FromStd(FormatMillivoltsPerPixel(ModeScale().inputCorrection, doc.m_fYCorrection)));
}

void CMainFrame::OnSampleBufferChange() {
    QLineEdit* field = m_controlBar->Edit(ids::IDC_SAMPLE_BUFFER);
    g_strSampleBuffer = field->text().toStdString();
    if (const auto capped = CappedSampleBufferText(g_strSampleBuffer)) {
        g_strSampleBuffer = *capped;
        field->setText(FromStd(*capped)); // comes back here, now within the cap
    }
}

void CMainFrame::OnSampleBufferKillFocus() {
    CommitSampleBuffer(false);
}

void CMainFrame::OnSampleBufferMaxText() {
    CommitSampleBuffer(true);
    UpdateCommandUI();
}

void CMainFrame::CommitPendingSampleBuffer() {
    if (m_bSampleBufferPending)
        CommitSampleBuffer(false);
}

void CMainFrame::CommitSampleBuffer(bool redraw) {
    m_bSampleBufferPending = false;
    if (!m_pActiveDoc)
        return;
    CScopeDoc& doc = *m_pActiveDoc;
    const long entry = ParseLeadingNumber(g_strSampleBuffer);
    const auto count = SampleCountFromEntry(entry);
    if (!count) {
        // A negative length is refused: the field shows the length in use again.
        m_controlBar->SetText(ids::IDC_SAMPLE_BUFFER,
                              FromStd(FormatSampleCount(doc.m_nSampleCount)));
        return;
    }
    g_nSampleCountEntry = static_cast<int32_t>(*count);
    if (*count != doc.m_nSampleCount) {
        doc.m_nSampleCount = *count;
        doc.m_bScrollSizeDirty = 1;
        g_bConfigClean = 0;
    }
    if (RecordingOpen()) {
        m_pRecording->Show(); // the part on view takes the new length
        ShowRecordingState();
    }
    if (redraw)
        doc.UpdateAllViews(nullptr, 0);
}
