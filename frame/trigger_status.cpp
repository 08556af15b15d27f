/*
 * Judges how the trigger and the running sweep are doing and shows it as two short texts in the
 * menu bar. Refresh copies the facts from the frame and the document into plain input structs, the
 * free functions turn these into a state and texts without touching a widget, and the label then
 * writes what has changed. Document updates and a timer both call Refresh, so repeating it must
 * cost little and change nothing by itself.
 */
#include "frame/trigger_status.h"

#include "acquisition/scope_doc.h"
#include "frame/main_frame.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QStringList>

namespace {

// A search that runs on brings no sweep, so the timer has to notice it. With kWaitingAfter at 500
// ms, "Waiting" shows about 600 ms into the search at the latest, as long as the event loop is
// free.
constexpr int kPollMs = 100;

QString ColourOf(TriggerStatus status) {
    switch (status) {
    case TriggerStatus::kTriggered:
        return QStringLiteral("#1a8a2a");
    case TriggerStatus::kAuto:
        return QStringLiteral("#c87800");
    case TriggerStatus::kWaiting:
        return QStringLiteral("#c03030");
    case TriggerStatus::kNone:
        break;
    }
    return QString();
}

} // namespace

// The order of the tests decides. A long search comes before the run state, so 600 ms of searching
// gives kWaiting even on hold, while exactly 500 ms falls through to the last sweep's outcome.
TriggerStatus DecideTriggerStatus(const TriggerStatusInput& input) {
    if (input.demo)
        return TriggerStatus::kNone;
    // One record waits too, though the frame counts it as hold.
    if (input.searching && *input.searching > kWaitingAfter)
        return TriggerStatus::kWaiting;
    if (!input.running || !input.anySweep)
        return TriggerStatus::kNone;
    switch (input.lastSweep) {
    case SweepTrigger::kFired:
        return TriggerStatus::kTriggered;
    case SweepTrigger::kGaveUp:
        return TriggerStatus::kAuto;
    case SweepTrigger::kFreeRunning:
        break;
    }
    return TriggerStatus::kNone;
}

QString TriggerStatusText(TriggerStatus status) {
    switch (status) {
    case TriggerStatus::kTriggered:
        return QStringLiteral("Triggered");
    case TriggerStatus::kAuto:
        return QStringLiteral("Auto");
    case TriggerStatus::kWaiting:
        return QStringLiteral("Waiting");
    case TriggerStatus::kNone:
        break;
    }
    return QString();
}

QString SweepTimingStatusText(const SweepTimingStatusInput& input) {
    if (input.demo)
        return QString();
    QStringList parts;
    if (input.progress && input.progress->runningFor > kSweepProgressAfter &&
        input.progress->total > 0) {
        // Widened before multiplying: 50,000,000 done times 100 is 5,000,000,000, more than 32
        // bits hold. The division rounds down, so 2999 of 3000 shows 99 %.
        const uint64_t percent = uint64_t{input.progress->done} * 100 / input.progress->total;
        parts << QStringLiteral("Sweep %1 %").arg(percent);
    }
    if (input.liveSweepOnView && input.last && input.last->doubtful)
        parts << QString::fromUtf8(kTimingDoubtfulText);
    return parts.join(QStringLiteral("  "));
}

QString SweepTimingToolTip(const SweepTimingJudgment& judgment) {
    return QStringLiteral("The sweep on view took %1 ms where its samples at the measured period "
                          "take %2 ms: the time axis may be off. Tools > Measure speed again "
                          "measures the period anew.")
        .arg(judgment.elapsedUs / 1000.0, 0, 'f', 1)
        .arg(judgment.expectedUs / 1000.0, 0, 'f', 1);
}

CTriggerStatusLabel::CTriggerStatusLabel(CMainFrame& frame, CScopeDoc& doc, QWidget* parent)
    : QLabel(parent), m_frame(frame), m_doc(doc), m_pTiming(new QLabel(parent ? parent : this)) {
    m_pTiming->setObjectName(QStringLiteral("sweepTiming"));
    m_pTiming->setContentsMargins(8, 0, 0, 0);
    m_pTiming->setStyleSheet(QStringLiteral("QLabel { color: #c03030; }"));
    setObjectName(QStringLiteral("triggerStatus"));
    setContentsMargins(8, 0, 0, 0);
    // As wide as the widest text, so the source beside it never moves.
    // The states are shown in bold: the widest of them must fit in bold.
    QFont bold = font();
    bold.setBold(true);
    // The 12 pixels cover the left margin of 8 set above and leave 4 to spare.
    setMinimumWidth(QFontMetrics(bold).horizontalAdvance(QStringLiteral("Triggered")) + 12);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &CTriggerStatusLabel::Refresh);
    m_poll.start();
    m_doc.AddView(this);
}

CTriggerStatusLabel::~CTriggerStatusLabel() {
    // The document must outlive the label, which stays in its list of views until here.
    m_doc.RemoveView(this);
}

void CTriggerStatusLabel::OnUpdate(CDocumentView*, long) {
    Refresh();
}

void CTriggerStatusLabel::Refresh() {
    TriggerStatusInput input;
    input.demo = m_doc.m_nDemoMode != 0;
    input.running = m_frame.GetRunState() == RunState::kRunning;
    bool liveSweepOnView = false;
    {
        // One lock for all three reads, so that they describe the same sweep; it is released
        // before any label is touched.
        const auto samples = m_doc.m_Samples.Lock();
        input.anySweep = samples.generation() > 0;
        input.lastSweep = samples.trigger();
        // A roll or a recording on view is described as untriggered.
        liveSweepOnView = input.anySweep && samples.description().triggerApplies;
    }
    input.searching = m_doc.m_Samples.SearchRunningFor();
    // Must come before the early return below: the percentage moves on while the trigger status
    // stays the same.
    RefreshTiming(liveSweepOnView);
    const TriggerStatus status = DecideTriggerStatus(input);
    // Leaves text and style sheet alone when nothing changed, as this runs ten times a second. The
    // second half checks that the label is empty exactly for kNone, so a text out of step with
    // m_status is written again.
    if (status == m_status && !text().isEmpty() == (status != TriggerStatus::kNone))
        return;
    m_status = status;
    setText(TriggerStatusText(status));
    setStyleSheet(
        status == TriggerStatus::kNone
            ? QString()
            : QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(ColourOf(status)));
}

void CTriggerStatusLabel::RefreshTiming(bool liveSweepOnView) {
    SweepTimingStatusInput input;
    input.demo = m_doc.m_nDemoMode != 0;
    input.liveSweepOnView = liveSweepOnView;
    input.last = m_doc.m_SweepTiming.Last();
    input.progress = m_doc.m_SweepTiming.Progress();
    const QString text = SweepTimingStatusText(input);
    if (text != m_pTiming->text())
        m_pTiming->setText(text);
    // The doubtful text appears only when input.last is set, which makes the dereference valid.
    const QString tip = text.contains(QString::fromUtf8(kTimingDoubtfulText))
                            ? SweepTimingToolTip(*input.last)
                            : QString();
    if (tip != m_pTiming->toolTip())
        m_pTiming->setToolTip(tip);
}

CTriggerStatusLabel* InstallTriggerStatus(CMainFrame& frame, CScopeDoc& doc) {
    QMenuBar* bar = frame.menuBar();
    auto* corner = new QWidget(bar);
    corner->setObjectName(QStringLiteral("menuBarCorner"));
    auto* layout = new QHBoxLayout(corner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* status = new CTriggerStatusLabel(frame, doc, corner);
    layout->addWidget(status);
    layout->addWidget(status->TimingLabel());
    // The source must be fetched before setCornerWidget replaces it. The layout then makes it a
    // child of the new corner; without a source the corner holds just the two labels.
    if (QWidget* source = bar->cornerWidget(Qt::TopRightCorner))
        layout->addWidget(source);
    bar->setCornerWidget(corner, Qt::TopRightCorner);
    corner->show();
    status->Refresh();
    return status;
}
