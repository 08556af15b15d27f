#pragma once
// File > "Open Measurement Log..." and Tools > "Trend": the Trend dock, fed
// from a log file or, while Tools > "Log measurements..." runs, row by row.
// The dock's plot comes from the trend plugin, loaded when the dock is first
// made; without the plugin both menu items say so and are greyed, and a
// running log goes on without a plot.

#include <QObject>
#include <QString>
#include <functional>
#include <string>

class CMainFrame;
class CTrendDock;

class CTrendCommands : public QObject {
  public:
    explicit CTrendCommands(CMainFrame& frame);

    void OnOpenMeasurementLog();
    // Reads the file into the dock and shows it; a file that is not a log is
    // said in a box.
    bool OpenMeasurementLog(const QString& file);
    void OnTrend();
    // The dock, made on first use; none when the trend plugin cannot be had.
    CTrendDock* Dock();

    // The file dialog's answer ("" to cancel); tests answer it.
    std::function<QString()> m_promptOpenName;

  private:
    void ShowDock(bool show);
    // The menu items say why and are greyed.
    void MarkUnavailable(const std::string& why);

    CMainFrame& m_frame;
    CTrendDock* m_pDock = nullptr;
    const void* m_pLiveLog = nullptr; // the running log the dock follows
};

CTrendCommands* InstallTrendPlot(CMainFrame& frame);
