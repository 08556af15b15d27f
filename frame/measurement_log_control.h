#pragma once
// A measurement log while it runs: each sweep the tracker counts goes into
// the interval under way, and at the end of each interval (kept to a steady
// clock from the start, so rows do not drift) one row goes to the file.
// It ends when its duration has passed, when the file cannot take another
// row (a full disk: the message says so, the rows written stay), or on Stop.
// Shared by Tools > "Log measurements..." and --log-measurements.

#include "storage/measurement_log.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class CMeasurementTracker;

struct MeasurementLogRequest {
    QString file;
    double intervalSeconds = 1.0;
    double durationSeconds = 0.0; // 0: until stopped
    storage::MeasurementLogPlan plan = storage::FullMeasurementLogPlan();
};

class MeasurementLogControl : public QObject {
  public:
    // The file created and its header written, or null with *error set.
    static std::unique_ptr<MeasurementLogControl>
    Start(CMeasurementTracker& tracker, const MeasurementLogRequest& request, std::string* error);
    ~MeasurementLogControl() override;

    // Ends the log: the file synced, no more rows.
    void Stop();
    bool Active() const { return m_bActive; }
    const storage::MeasurementLog& Log() const { return *m_pLog; }
    const MeasurementLogRequest& Request() const { return m_request; }
    // "Logging to log.csv: 12 rows", or why it stopped.
    QString StatusText() const;

    // After each row, with its time and the interval's sweeps.
    std::function<void(std::chrono::system_clock::time_point, const storage::IntervalAggregate&)>
        onRow;
    // Once, when it ends by itself (duration passed, file full).
    std::function<void()> onEnded;

  private:
    MeasurementLogControl(CMeasurementTracker& tracker, MeasurementLogRequest request,
                          std::unique_ptr<storage::MeasurementLog> log);
    void ScheduleNextRow();
    void WriteRow();
    void End();

    CMeasurementTracker& m_tracker;
    MeasurementLogRequest m_request;
    std::unique_ptr<storage::MeasurementLog> m_pLog;
    storage::IntervalAggregate m_interval;
    std::chrono::steady_clock::time_point m_start;
    uint64_t m_nRowsDue = 0;
    QTimer m_timer;
    int m_nListener = 0;
    bool m_bActive = true;
};
