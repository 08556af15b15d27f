/*
 * Ties the two exports and the measurements dock to the frame's menu commands. Each export asks
 * for a file through m_promptSaveName, writes it with the shared output functions and shows a
 * message box on failure. Once the window is up, changes to the dock go through ShowMeasurements,
 * which keeps the dock, the menu's check mark and the profile in step.
 */
#include "frame/sweep_commands.h"

#include "display/scope_view.h"
#include "frame/main_frame.h"
#include "frame/measurement_log_commands.h"
#include "frame/measurement_tracker.h"
#include "frame/measurements_dock.h"
#include "frame/picture_legend.h"
#include "frame/sweep_outputs.h"
#include "frame/trend_commands.h"
#include "platform/message_box.h"
#include "resources/ids.h"

#include <QAction>
#include <QFileDialog>
#include <QSettings>

CSweepCommands::CSweepCommands(CMainFrame& frame, CScopeDoc& doc, CScopeView& view)
    : QObject(&frame), m_frame(frame), m_doc(doc), m_view(view),
      m_pDock(new CMeasurementsDock(&doc, &frame)) {
    m_promptSaveName = [this](const QString& caption, const QString& name, const QString& filter) {
        return QFileDialog::getSaveFileName(&m_frame, caption, name, filter);
    };
    frame.addDockWidget(Qt::RightDockWidgetArea, m_pDock);
    m_pDock->hide();
    // Closing the dock itself takes the same path as the menu command, so the check mark goes and
    // the choice is stored.
    m_pDock->SetClosedHandler([this] { ShowMeasurements(false); });
    m_pDock->WatchView(view.viewport());
    m_pDock->SetTracker(new CMeasurementTracker(frame, doc));
    InstallMeasurementLog(frame);
    InstallTrendPlot(frame);

    QAction* toggle = frame.Action(ids::ID_VIEW_MEASUREMENTS);
    toggle->setCheckable(true);
    frame.SetCommandHandler(ids::ID_FILE_EXPORT_SWEEP, [this] { OnExportSweep(); });
    frame.SetCommandHandler(ids::ID_FILE_EXPORT_PICTURE, [this] { OnExportPicture(); });
    frame.SetCommandHandler(ids::ID_VIEW_MEASUREMENTS, [this] { OnMeasurements(); });
    // Applied directly rather than through ShowMeasurements, which would write the value just read
    // back to the profile. A profile without the key leaves the dock hidden.
    const bool shown = QSettings().value(QString::fromUtf8(kProfileKey), false).toBool();
    m_pDock->setVisible(shown);
    toggle->setChecked(shown);
}

void CSweepCommands::OnExportSweep() {
    const QString file =
        m_promptSaveName(QStringLiteral("Export Sweep"), QStringLiteral("sweep.csv"),
                         QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (file.isEmpty())
        return;
    const analysis::ExportResult result = ExportDocumentSweepCsv(m_doc, file.toStdString());
    if (!result.ok)
        Report(result.error);
}

void CSweepCommands::OnExportPicture() {
    const QString file =
        m_promptSaveName(QStringLiteral("Export Picture"), QStringLiteral("sweep.png"),
                         QStringLiteral("PNG pictures (*.png);;All files (*)"));
    if (file.isEmpty())
        return;
    // The legend below makes the picture readable without the program.
    const analysis::ExportResult result = ExportPictureWithLegendPng(
        m_view, QString::fromStdString(m_frame.Source().description), file);
    if (!result.ok)
        Report(result.error);
}

void CSweepCommands::OnMeasurements() {
    // isHidden tells whether the dock itself was hidden, whereas isVisible would also be false
    // while the main window is not shown.
    ShowMeasurements(m_pDock->isHidden());
}

void CSweepCommands::ShowMeasurements(bool show) {
    m_pDock->setVisible(show);
    // A checkable action flips its own mark when it is triggered; setting it here makes it follow
    // the dock, also when the change did not come from the menu.
    m_frame.Action(ids::ID_VIEW_MEASUREMENTS)->setChecked(show);
    QSettings().setValue(QString::fromUtf8(kProfileKey), show);
}

void CSweepCommands::Report(const std::string& error) {
    platform::ShowMessageBox(&m_frame, error, platform::kAppName, platform::kMbIconExclamation);
}

CSweepCommands* InstallSweepCommands(CMainFrame& frame, CScopeDoc& doc, CScopeView& view) {
    // The constructor passes the frame to QObject as parent, so the frame deletes this object and
    // the caller must not.
    return new CSweepCommands(frame, doc, view);
}
