/*
 * Fits the sliders and trigger to the signal on screen with one command and reports the outcome
 * for a few seconds. ApplyAutoset gathers the sweep, view size and slider scales into one input,
 * has analysis::Autoset work out the positions, then applies those it found. CAutosetCommand ties
 * this to the menu command and the status label.
 */
#include "frame/autoset_command.h"

#include "acquisition/scope_doc.h"
#include "display/scope_view.h"
#include "display/trace.h"
#include "frame/control_bar.h"
#include "frame/control_bar_values.h"
#include "frame/main_frame.h"
#include "frame/sweep_on_view.h"
#include "resources/ids.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QSlider>

namespace {

// How long the status text stays.
constexpr int kStatusMilliseconds = 8000;

// Passes the slider's range with the function that turns a position into a value, so the result
// comes back as a slider position.
analysis::SliderScale ScaleOf(const QSlider& slider, float (*valueAt)(int)) {
    return {slider.minimum(), slider.maximum(), valueAt};
}

// The label beside the trigger status in the menu bar's corner, or the
// corner itself where nothing is there yet.
QLabel* AddStatusLabel(CMainFrame& frame) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("autosetStatus"));
    label->setContentsMargins(8, 0, 8, 0);
    QWidget* corner = frame.menuBar()->cornerWidget(Qt::TopRightCorner);
    // A missing corner widget and one without a box layout both end in the hidden label, so
    // callers can set its text without a null check.
    if (auto* layout = corner ? qobject_cast<QBoxLayout*>(corner->layout()) : nullptr) {
        layout->insertWidget(0, label);
    } else {
        label->setParent(&frame);
        label->hide();
    }
    return label;
}

} // namespace

analysis::AutosetResult ApplyAutoset(CMainFrame& frame, CScopeDoc& doc, const CScopeView& view) {
    const SweepOnView onView = CopySweepOnView(doc);
    const CControlBar& bar = *frame.ControlBar();
    analysis::AutosetInput input;
    input.codes = onView.codes;
    input.samplePeriodUs = onView.samplePeriodUs;
    input.viewWidth = view.viewport()->width();
    // Only the pixels above the baseline can hold the trace: a viewport 400 high gives 390.
    input.traceHeight = view.viewport()->height() - kBaselineOffset;
    input.timeBase = ScaleOf(*bar.Slider(ids::IDC_TIMEBASE_SLIDER), &TimeBaseForPosition);
    input.yBase = ScaleOf(*bar.Slider(ids::IDC_YBASE_SLIDER), &YCorrectionForPosition);
    // The roll and a recording show samples no trigger found; the live
    // trigger is for the sweeps after them.
    input.triggerApplies = doc.m_Samples.Lock().description().triggerApplies;
    const analysis::AutosetResult result = analysis::Autoset(input);
    // Each result is optional, and one left empty keeps the present setting.
    if (result.yBasePosition)
        frame.SetSliderPos(ids::IDC_YBASE_SLIDER, *result.yBasePosition);
    if (result.timeBasePosition)
        frame.SetSliderPos(ids::IDC_TIMEBASE_SLIDER, *result.timeBasePosition);
    if (result.triggerLevel) {
        doc.m_nTriggerLevel = *result.triggerLevel;
        // Mode 1 is the software trigger, the only one that aligns the trace, and slope 1 is
        // rising; the level is stored before either is set.
        frame.OnTriggerMode(1);
        frame.OnTriggerSlope(1);
    }
    doc.UpdateAllViews(nullptr, 0);
    return result;
}

CAutosetCommand::CAutosetCommand(CMainFrame& frame, CScopeDoc& doc, CScopeView& view)
    : QObject(&frame), m_frame(frame), m_doc(doc), m_view(view), m_pStatus(AddStatusLabel(frame)) {
    frame.SetCommandHandler(ids::ID_AUTOSET, [this] { OnAutoset(); });
    m_clear.setSingleShot(true);
    m_clear.setInterval(kStatusMilliseconds);
    connect(&m_clear, &QTimer::timeout, m_pStatus, &QLabel::clear);
}

void CAutosetCommand::OnAutoset() {
    const analysis::AutosetResult result = ApplyAutoset(m_frame, m_doc, m_view);
    m_pStatus->setText(QString::fromStdString(result.message));
    // Starting a running timer restarts it, so a repeated autoset shows its message for the full 8
    // seconds.
    m_clear.start();
}

CAutosetCommand* InstallAutosetCommand(CMainFrame& frame, CScopeDoc& doc, CScopeView& view) {
    return new CAutosetCommand(frame, doc, view);
}
