#pragma once
// Tools > "Log measurements...": the dialog, then the log while the window
// runs, with a status line (file and rows) and its Stop button at the
// bottom of the window; a log that stops by itself (a full disk) says why in
// a box, and its rows stay.

#include "frame/measurement_log_control.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class CMainFrame;
class QLabel;
class QPushButton;

class CMeasurementLogCommands : public QObject {
    // Q_OBJECT: found on the frame by type.
    Q_OBJECT
  public:
    explicit CMeasurementLogCommands(CMainFrame& frame);
    ~CMeasurementLogCommands() override;

    void OnLogMeasurements();
    void Stop();
    const MeasurementLogControl* Log() const { return m_pLog.get(); }
    QLabel* StatusLabel() const { return m_pStatus; }
    QPushButton* StopButton() const { return m_pStop; }

    // The dialog's answer; tests answer it.
    std::function<std::optional<MeasurementLogRequest>(const MeasurementLogRequest& previous)>
        m_promptLog;
    // Told after each row (the trend plot follows the log).
    std::function<void(const MeasurementLogControl& log, std::chrono::system_clock::time_point,
                       const storage::IntervalAggregate&)>
        m_onRow;

    static CMeasurementLogCommands* Of(const CMainFrame& frame);

  private:
    void ShowStatus();

    CMainFrame& m_frame;
    std::unique_ptr<MeasurementLogControl> m_pLog;
    MeasurementLogRequest m_last;
    QLabel* m_pStatus = nullptr;
    QPushButton* m_pStop = nullptr;
};

// The command on this frame.
CMeasurementLogCommands* InstallMeasurementLog(CMainFrame& frame);
