// File Open Recording: a WAV on view while the scope holds. The view moves
// through the whole recording in samples (its bar spans the file) and asks the
// recording for the part it shows; the time base reaches out far enough to
// show the whole file, drawn from its overview.

#include "acquisition/scope_doc.h"
#include "display/scope_view.h"
#include "frame/control_bar.h"
#include "frame/control_bar_values.h"
#include "frame/main_frame.h"
#include "platform/message_box.h"
#include "resources/ids.h"
#include "resources/main_frame_resources.h"

#include <QAbstractScrollArea>
#include <QFileDialog>
#include <QLabel>
#include <QSlider>
#include <algorithm>
#include <cmath>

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
    LeaveRollOnView();             // the recording replaces it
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
        // The part in the buffer moved (the view asked for it, often while
        // it paints): the measurements and their statistics follow once the
        // paint is over.
        m_pRecording->SetMovedHandler([this] {
            ShowRecordingLabel();
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (RecordingOpen() && m_pActiveDoc)
                        m_pActiveDoc->UpdateAllViews(nullptr, 0);
                },
                Qt::QueuedConnection);
        });
        m_pRecording->SetOverviewHandler([this] {
            ShowRecordingLabel();
            if (m_pActiveDoc)
                m_pActiveDoc->UpdateAllViews(nullptr, 0);
        });
    }
    m_pRecording->Open(std::move(recording), file);
    auto* view = dynamic_cast<CScopeView*>(centralWidget());
    if (view)
        view->SetNavigableSource(m_pRecording.get());
    // The time base reaches out until the whole file fits on screen, with
    // room for a scroll bar that may yet take some of the width.
    const int width = view ? std::max(1, view->viewport()->width() * 9 / 10) : 1000;
    const double wholeFile = 50.0 * static_cast<double>(m_pRecording->Length()) / width;
    m_controlBar->Slider(ids::IDC_TIMEBASE_SLIDER)
        ->setMaximum(static_cast<int>(
            std::clamp<double>(std::ceil(wholeFile), kTimeBaseMax, kTimeBaseMaxForRecordings)));
    ShowRecordingState();
    UpdateCommandUI();
}

void CMainFrame::ShowRecordingLabel() {
    if (!RecordingOpen())
        return;
    // The title stays the program's; where the view is in which file, and
    // a missing scale, are said beside the menu bar.
    QString status = m_pRecording->StatusText();
    if (const QString note = m_pRecording->ScaleNote(); !note.isEmpty())
        status += QStringLiteral(" (%1)").arg(note);
    m_sourceLabel->setText(status);
}

void CMainFrame::ShowRecordingState() {
    if (!RecordingOpen())
        return;
    ShowRecordingLabel();
    ShowSamplePeriod();
    ShowInputScale();
    if (m_pActiveDoc)
        m_pActiveDoc->UpdateAllViews(nullptr, 0);
}

void CMainFrame::LeaveRecording() {
    if (!RecordingOpen())
        return;
    if (auto* view = dynamic_cast<CScopeView*>(centralWidget()))
        view->SetNavigableSource(nullptr);
    m_pRecording->Close();
    // Back to the live range; a position beyond it comes back to its end.
    m_controlBar->Slider(ids::IDC_TIMEBASE_SLIDER)->setMaximum(kTimeBaseMax);
    ShowLiveSource();
    ShowSamplePeriod();
    ShowInputScale();
    if (m_pActiveDoc)
        m_pActiveDoc->UpdateAllViews(nullptr, 0);
}
