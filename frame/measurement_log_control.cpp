/*
 * Turns the sweeps the tracker counts into rows of a file at fixed times. The tracker's listener
 * fills one interval; a single-shot timer writes it as a row, empties it and is armed again for
 * the next due time. Both check the active flag, which Stop clears before it lets go of the timer,
 * the listener and the file.
 */
#include "frame/measurement_log_control.h"

#include "frame/measurement_tracker.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

std::unique_ptr<MeasurementLogControl>
MeasurementLogControl::Start(CMeasurementTracker& tracker, const MeasurementLogRequest& request,
                             std::string* error) {
    // Opened before the control exists, so a failed start leaves no listener or timer behind.
    auto log = storage::MeasurementLog::Start(std::filesystem::path(request.file.toStdU16String()),
                                              request.plan, error);
    if (!log)
        return nullptr;
    return std::unique_ptr<MeasurementLogControl>(
        new MeasurementLogControl(tracker, request, std::move(log)));
}

MeasurementLogControl::MeasurementLogControl(CMeasurementTracker& tracker,
                                             MeasurementLogRequest request,
                                             std::unique_ptr<storage::MeasurementLog> log)
    : m_tracker(tracker), m_request(std::move(request)), m_pLog(std::move(log)),
      m_start(std::chrono::steady_clock::now()) {
    // A null sweep means the statistics were reset; the interval keeps what it has gathered.
    m_nListener = m_tracker.AddListener([this](const analysis::SweepMeasurements* sweep) {
        if (sweep && m_bActive)
            m_interval.Add(*sweep);
    });
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MeasurementLogControl::WriteRow);
    ScheduleNextRow();
}

MeasurementLogControl::~MeasurementLogControl() {
    Stop();
}

void MeasurementLogControl::ScheduleNextRow() {
    ++m_nRowsDue;
    // Counted from the start, not from the last row: at 0.5 s intervals the third row is due at
    // 1.5 s, however late the second was.
    const auto due = m_start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(m_request.intervalSeconds *
                                                                 static_cast<double>(m_nRowsDue)));
    // Rounded up so the timer is not set short of the due time; a time already past gives 0.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    m_timer.start(static_cast<int>(std::max<int64_t>(0, wait.count())));
}

void MeasurementLogControl::WriteRow() {
    if (!m_bActive)
        return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    const auto now = std::chrono::system_clock::now();
    if (!m_pLog->WriteRow(now, elapsed, m_interval)) {
        End();
        return;
    }
    // Called before the interval is cleared, since the handler gets it by reference.
    if (onRow)
        onRow(now, m_interval);
    m_interval.Clear();
    // The row at the duration is the last one.
    if (m_request.durationSeconds > 0.0 &&
        m_request.intervalSeconds * static_cast<double>(m_nRowsDue) + 1e-9 >=
            m_request.durationSeconds) {
        // With 1 s intervals and a duration of 2.5 s, two rows reach only 2 s, so a third is
        // written at 3 s and ends the log.
        End();
        return;
    }
    ScheduleNextRow();
}

void MeasurementLogControl::End() {
    // Stopped first, so onEnded finds the log inactive. A direct call of Stop does not reach
    // onEnded.
    Stop();
    if (onEnded)
        onEnded();
}

void MeasurementLogControl::Stop() {
    if (!m_bActive)
        return;
    m_bActive = false;
    m_timer.stop();
    // The tracker is held by reference and must still exist here. The flag above makes a second
    // Stop, such as the destructor's, do nothing.
    m_tracker.RemoveListener(m_nListener);
    m_pLog->Finish();
}

QString MeasurementLogControl::StatusText() const {
    const QString name = QFileInfo(m_request.file).fileName();
    if (m_pLog->Stopped())
        return QString::fromStdString(m_pLog->Message());
    const QString rows = QStringLiteral("%1 row%2")
                             .arg(m_pLog->Rows())
                             .arg(m_pLog->Rows() == 1 ? QString() : QStringLiteral("s"));
    return m_bActive ? QStringLiteral("Logging to %1: %2").arg(name, rows)
                     : QStringLiteral("Log %1 ended: %2").arg(name, rows);
}
