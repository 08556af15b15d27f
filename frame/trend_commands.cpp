#include "frame/trend_commands.h"

#include "frame/main_frame.h"
#include "frame/measurement_log_commands.h"
#include "frame/trend_dock.h"
#include "platform/message_box.h"
#include "resources/ids.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

CTrendCommands::CTrendCommands(CMainFrame& frame) : QObject(&frame), m_frame(frame) {
    m_promptOpenName = [this] {
        return QFileDialog::getOpenFileName(&m_frame, QStringLiteral("Open Measurement Log"),
                                            QString(),
                                            QStringLiteral("CSV files (*.csv);;All files (*)"));
    };
    frame.Action(ids::ID_VIEW_TREND)->setCheckable(true);
    frame.SetCommandHandler(ids::ID_FILE_OPEN_MEASUREMENT_LOG, [this] { OnOpenMeasurementLog(); });
    frame.SetCommandHandler(ids::ID_VIEW_TREND, [this] { OnTrend(); });
    // The log the window writes, as it grows.
    if (CMeasurementLogCommands* log = CMeasurementLogCommands::Of(frame)) {
        log->m_onRow = [this](const MeasurementLogControl& control,
                              std::chrono::system_clock::time_point time,
                              const storage::IntervalAggregate& interval) {
            const storage::MeasurementLogPlan& plan = control.Log().Plan();
            if (m_pLiveLog != &control) {
                m_pLiveLog = &control;
                Dock()->StartLive(storage::MeasurementLogColumns(plan),
                                  QFileInfo(control.Request().file).fileName());
                ShowDock(true);
            }
            Dock()->AddRow(
                std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch())
                    .count(),
                storage::MeasurementLogValues(plan, interval));
        };
    }
}

void CTrendCommands::OnOpenMeasurementLog() {
    const QString file = m_promptOpenName();
    if (!file.isEmpty())
        OpenMeasurementLog(file);
}

bool CTrendCommands::OpenMeasurementLog(const QString& file) {
    std::string why;
    auto table = storage::ReadMeasurementLog(std::filesystem::path(file.toStdU16String()), &why);
    if (!table) {
        platform::ShowMessageBox(&m_frame, why, platform::kAppName, platform::kMbIconExclamation);
        return false;
    }
    m_pLiveLog = nullptr;
    Dock()->ShowTable(std::move(*table), QFileInfo(file).fileName());
    ShowDock(true);
    return true;
}

CTrendDock* CTrendCommands::Dock() {
    // Made on first use: the chart library's widgets cost start-up time and
    // memory that a window which never plots a trend need not pay.
    if (!m_pDock) {
        m_pDock = new CTrendDock(&m_frame);
        // Beside the view, as the other docks: the view keeps its height.
        m_frame.addDockWidget(Qt::RightDockWidgetArea, m_pDock);
        m_pDock->hide();
        connect(m_pDock, &QDockWidget::visibilityChanged, this, [this](bool) {
            m_frame.Action(ids::ID_VIEW_TREND)->setChecked(!m_pDock->isHidden());
        });
    }
    return m_pDock;
}

void CTrendCommands::OnTrend() {
    ShowDock(!m_pDock || m_pDock->isHidden());
}

void CTrendCommands::ShowDock(bool show) {
    if (!show && !m_pDock)
        return;
    Dock()->setVisible(show);
    m_frame.Action(ids::ID_VIEW_TREND)->setChecked(show);
}

CTrendCommands* InstallTrendPlot(CMainFrame& frame) {
    return new CTrendCommands(frame);
}
