// File Open Recording: a WAV on view while the scope holds. The view's scroll
// bar moves within the part copied into the sweep; a page or step past either
// end of it moves that part through the recording, so the arrow keys and the
// scroll bar's arrows reach every sample of a recording of any length.

#include "acquisition/scope_doc.h"
#include "frame/control_bar.h"
#include "frame/control_bar_values.h"
#include "frame/main_frame.h"
#include "platform/message_box.h"
#include "resources/ids.h"
#include "resources/main_frame_resources.h"

#include <QAbstractScrollArea>
#include <QFileDialog>
#include <QLabel>
#include <QScrollBar>
#include <algorithm>

void CMainFrame::OnOpenRecording() {
    const QString file =
        m_promptOpenRecording
            ? m_promptOpenRecording()
            : QFileDialog::getOpenFileName(this, QStringLiteral("Open Recording"), QString(),
                                           QStringLiteral("WAV recordings (*.wav);;All files (*)"));
    if (!file.isEmpty())
        OpenRecording(file);
}

void CMainFrame::OpenRecording(const QString& file) {
    if (!m_pActiveDoc)
        return;
    // A bad file changes nothing: it is looked at before the scope holds.
    QString error;
    auto recording = RecordingControl::Load(file, &error);
    if (!recording) {
        platform::AfxMessageBox(error.toStdString(),
                                platform::kMbOk | platform::kMbIconExclamation);
        return;
    }
    OnHold();
    m_oneRecordGeneration.reset(); // the recording replaces a record still owed
    if (!m_pRecording) {
        m_pRecording = std::make_unique<RecordingControl>(*m_pActiveDoc);
        // The file cut short under the view: one box, after the command that
        // found it has finished; what remains stays on view, and a file with
        // nothing left is left.
        m_pRecording->SetProblemHandler([this](const QString& problem) {
            QMetaObject::invokeMethod(
                this,
                [this, problem] {
                    platform::AfxMessageBox(problem.toStdString(),
                                            platform::kMbOk | platform::kMbIconExclamation);
                    if (RecordingOpen() && m_pRecording->Recording()->SampleCount() == 0)
                        LeaveRecording();
                    else
                        ShowRecordingState();
                    UpdateCommandUI();
                },
                Qt::QueuedConnection);
        });
    }
    m_pRecording->Open(std::move(recording), file);
    if (auto* view = qobject_cast<QAbstractScrollArea*>(centralWidget())) {
        QObject::disconnect(m_recordingScroll);
        m_recordingScroll = connect(view->horizontalScrollBar(), &QAbstractSlider::actionTriggered,
                                    this, [this](int action) { OnRecordingScrollAction(action); });
        view->horizontalScrollBar()->setValue(0);
    }
    ShowRecordingState();
    UpdateCommandUI();
}

void CMainFrame::OnRecordingScrollAction(int action) {
    auto* view = qobject_cast<QAbstractScrollArea*>(centralWidget());
    if (!RecordingOpen() || !view)
        return;
    // Qt reports the action before it moves the bar: the bar still shows
    // where it was.
    const QScrollBar* bar = view->horizontalScrollBar();
    const int64_t half = std::max<int64_t>(1, m_pRecording->WindowLength() / 2);
    bool moved = false;
    switch (action) {
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderSingleStepAdd:
        if (bar->value() >= bar->maximum())
            moved = m_pRecording->MoveBy(action == QAbstractSlider::SliderPageStepAdd ? half
                                                                                      : half / 5);
        break;
    case QAbstractSlider::SliderPageStepSub:
    case QAbstractSlider::SliderSingleStepSub:
        if (bar->value() <= bar->minimum())
            moved = m_pRecording->MoveBy(action == QAbstractSlider::SliderPageStepSub ? -half
                                                                                      : -half / 5);
        break;
    case QAbstractSlider::SliderToMaximum:
        moved =
            m_pRecording->MoveBy(static_cast<int64_t>(m_pRecording->Recording()->SampleCount()));
        break;
    case QAbstractSlider::SliderToMinimum:
        moved = m_pRecording->MoveBy(-static_cast<int64_t>(m_pRecording->First()));
        break;
    default:
        break;
    }
    if (moved)
        ShowRecordingState();
}

void CMainFrame::ShowRecordingState() {
    if (!RecordingOpen())
        return;
    // The title stays the program's; where the view is in which file, and
    // a missing scale, are said beside the menu bar.
    QString status = m_pRecording->StatusText();
    if (const QString note = m_pRecording->ScaleNote(); !note.isEmpty())
        status += QStringLiteral(" (%1)").arg(note);
    m_sourceLabel->setText(status);
    ShowSamplePeriod();
    ShowInputScale();
    if (m_pActiveDoc)
        m_pActiveDoc->UpdateAllViews(nullptr, 0);
}

void CMainFrame::LeaveRecording() {
    if (!RecordingOpen())
        return;
    QObject::disconnect(m_recordingScroll);
    m_pRecording->Close();
    ShowLiveSource();
    ShowSamplePeriod();
    ShowInputScale();
    if (m_pActiveDoc)
        m_pActiveDoc->UpdateAllViews(nullptr, 0);
}
