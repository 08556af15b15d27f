/*
 * Feeds one Trend dock from two sources: a log file picked from the menu, and the rows a running
 * measurement log reports through m_onRow. Both paths fetch the dock from Dock(), which builds
 * plot and dock on first use and returns null when no plot can be had, so callers test the result.
 * m_pLiveLog notes the log the dock's table belongs to: a row from another log starts a new table,
 * and opening a file clears the note.
 */
#include "frame/trend_commands.h"

#include "frame/main_frame.h"
#include "frame/measurement_log_commands.h"
#include "frame/trend_dock.h"
#include "frame/trend_plot.h"
#include "frame/trend_plot_library.h"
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
    // Only looked for here (loaded when the dock is first made), so a menu
    // never offers what cannot be shown.
    std::string why;
    // Must follow the two SetCommandHandler calls above: MarkUnavailable clears those handlers,
    // and setting them later would enable the items again.
    if (!trend::PluginPresent(why))
        MarkUnavailable(why);
    // The log the window writes, as it grows.
    if (CMeasurementLogCommands* log = CMeasurementLogCommands::Of(frame)) {
        log->m_onRow = [this](const MeasurementLogControl& control,
                              std::chrono::system_clock::time_point time,
                              const storage::IntervalAggregate& interval) {
            const storage::MeasurementLogPlan& plan = control.Log().Plan();
            CTrendDock* dock = Dock();
            if (!dock)
                return; // the log goes on; there is just no plot of it
            // The address is compared, not followed. After a file was opened m_pLiveLog is null,
            // so the next row of a log still running comes through here too and replaces the
            // file's table with a live one.
            if (m_pLiveLog != &control) {
                m_pLiveLog = &control;
                dock->StartLive(storage::MeasurementLogColumns(plan),
                                QFileInfo(control.Request().file).fileName());
                ShowDock(true);
            }
            dock->AddRow(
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
    // Asked for after the file has been read, so an unreadable file neither loads the plugin nor
    // disturbs what the dock shows.
    CTrendDock* dock = Dock();
    if (!dock)
        return false;
    m_pLiveLog = nullptr;
    dock->ShowTable(std::move(*table), QFileInfo(file).fileName());
    ShowDock(true);
    return true;
}

CTrendDock* CTrendCommands::Dock() {
    // Made on first use: the chart library's widgets cost start-up time and
    // memory that a window which never plots a trend need not pay.
    if (!m_pDock) {
        std::string why;
        TrendPlot* plot = trend::NewTrendPlot(nullptr, why);
        if (!plot) {
            MarkUnavailable(why);
            platform::ShowMessageBox(&m_frame, "The trend plot is not available: " + why,
                                     platform::kAppName, platform::kMbIconExclamation);
            return nullptr;
        }
        m_pDock = new CTrendDock(plot, &m_frame);
        // Beside the view, as the other docks: the view keeps its height.
        m_frame.addDockWidget(Qt::RightDockWidgetArea, m_pDock);
        m_pDock->hide();
        // The signal also comes when the dock's tab is covered by another one; isHidden() stays
        // false then, so the menu item keeps its tick until the dock is really closed.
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
    // Hiding a dock that was never made must not load the plugin.
    if (!show && !m_pDock)
        return;
    CTrendDock* dock = Dock();
    if (!dock)
        return;
    dock->setVisible(show);
    m_frame.Action(ids::ID_VIEW_TREND)->setChecked(show);
}

void CTrendCommands::MarkUnavailable(const std::string& why) {
    const QString reason = QStringLiteral(" (not available: %1)").arg(QString::fromStdString(why));
    for (int id : {ids::ID_FILE_OPEN_MEASUREMENT_LOG, ids::ID_VIEW_TREND}) {
        QAction* item = m_frame.Action(id);
        // The constructor and a later failure in Dock() can both come here; the same reason is
        // added once, a different one goes after the first.
        if (!item->text().contains(reason))
            item->setText(item->text() + reason);
        // No handler: the frame's update pass greys the item.
        m_frame.SetCommandHandler(id, nullptr);
    }
    // Choosing a checkable item ticks it before its handler runs, so a failed attempt to show the
    // dock has to take the tick off.
    m_frame.Action(ids::ID_VIEW_TREND)->setChecked(false);
    m_frame.UpdateCommandUI();
}

CTrendCommands* InstallTrendPlot(CMainFrame& frame) {
    return new CTrendCommands(frame);
}
