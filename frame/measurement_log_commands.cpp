/*
 * Runs a measurement log from a menu command and shows its state in the frame's status bar. The
 * command asks for a request, ends any running log and starts a new control on the frame's
 * measurement tracker, without which it does nothing. The control then reports back through two
 * callbacks: each row refreshes the status text, and the end also disables the Stop button. A
 * finished control is kept until the next start, so its last status can still be read.
 */
#include "frame/measurement_log_commands.h"

#include "frame/log_dialog.h"
#include "frame/main_frame.h"
#include "frame/measurement_tracker.h"
#include "platform/message_box.h"
#include "resources/ids.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

// The frame is the QObject parent and so deletes this object; Of finds it by the name set here.
CMeasurementLogCommands::CMeasurementLogCommands(CMainFrame& frame)
    : QObject(&frame), m_frame(frame) {
    setObjectName(QStringLiteral("measurementLogCommands"));
    // The measurements a user watches most, to start with.
    m_last.plan.rows = {*analysis::MeasurementRowIndex("Frequency"),
                        *analysis::MeasurementRowIndex("Peak-to-peak")};
    m_last.file = QStringLiteral("measurements.csv");
    m_promptLog = [this](const MeasurementLogRequest& previous) {
        return RunLogDialog(&m_frame, previous);
    };
    frame.SetCommandHandler(ids::ID_LOG_MEASUREMENTS, [this] { OnLogMeasurements(); });
}

// An end reported while m_pLog is being destroyed must not reach a handler that uses this object
// and its widgets.
CMeasurementLogCommands::~CMeasurementLogCommands() {
    if (m_pLog)
        m_pLog->onEnded = nullptr;
}

CMeasurementLogCommands* CMeasurementLogCommands::Of(const CMainFrame& frame) {
    return frame.findChild<CMeasurementLogCommands*>(QStringLiteral("measurementLogCommands"),
                                                     Qt::FindDirectChildrenOnly);
}

void CMeasurementLogCommands::OnLogMeasurements() {
    CMeasurementTracker* tracker = CMeasurementTracker::Of(m_frame);
    if (!tracker)
        return;
    // One log at a time: a new one ends the one running.
    const std::optional<MeasurementLogRequest> request = m_promptLog(m_last);
    // A cancelled dialog leaves the running log untouched, since Stop comes only after this.
    if (!request)
        return;
    // The old log stops before the new one starts, as both may name the same file.
    Stop();
    m_last = *request;
    std::string error;
    m_pLog = MeasurementLogControl::Start(*tracker, *request, &error);
    if (!m_pLog) {
        platform::ShowMessageBox(&m_frame, error, platform::kAppName, platform::kMbIconExclamation);
        return;
    }
    m_pLog->onRow = [this](std::chrono::system_clock::time_point time,
                           const storage::IntervalAggregate& interval) {
        ShowStatus();
        if (m_onRow)
            m_onRow(*m_pLog, time, interval);
    };
    // The handler relies on m_pStop, which the first log creates further down.
    m_pLog->onEnded = [this] {
        ShowStatus();
        m_pStop->setEnabled(false);
        if (m_pLog->Log().Stopped())
            platform::ShowMessageBox(&m_frame, m_pLog->Log().Message(), platform::kAppName,
                                     platform::kMbIconExclamation);
    };
    // Built and connected once, then reused; connecting again for each log would make one click
    // call Stop several times.
    if (!m_pStatus) {
        m_pStatus = new QLabel(&m_frame);
        m_pStatus->setObjectName(QStringLiteral("logStatus"));
        m_pStop = new QPushButton(QStringLiteral("Stop"), &m_frame);
        m_pStop->setObjectName(QStringLiteral("logStop"));
        connect(m_pStop, &QPushButton::clicked, this, &CMeasurementLogCommands::Stop);
        m_frame.statusBar()->addWidget(m_pStatus, 1);
        m_frame.statusBar()->addPermanentWidget(m_pStop);
    }
    m_frame.statusBar()->show();
    m_pStop->setEnabled(true);
    ShowStatus();
}

void CMeasurementLogCommands::Stop() {
    if (!m_pLog || !m_pLog->Active())
        return;
    m_pLog->Stop();
    ShowStatus();
    m_pStop->setEnabled(false);
}

// The label is missing before the first log, and m_pLog is null after a failed start.
void CMeasurementLogCommands::ShowStatus() {
    if (m_pStatus && m_pLog)
        m_pStatus->setText(m_pLog->StatusText());
}

CMeasurementLogCommands* InstallMeasurementLog(CMainFrame& frame) {
    return new CMeasurementLogCommands(frame);
}
