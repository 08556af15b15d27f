#pragma once
// The Trend dock: one or two columns of a measurement log against clock
// time, from a log file (File > "Open Measurement Log...") or from the log
// the window is writing, row by row. The plot itself comes from the trend
// plugin (trend_plot.h: Qt Charts); the dock keeps the table, the choice of
// columns and the axes' ranges.
// Zoom: drag a rectangle, or the wheel; pan: the arrow keys or a drag with
// the right button; "Reset zoom" shows everything again.

#include "storage/measurement_log_reader.h"

#include <QDockWidget>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class TrendPlot;

class CTrendDock : public QDockWidget {
  public:
    // plot: made by the trend plugin; the dock takes it.
    CTrendDock(TrendPlot* plot, QWidget* parent = nullptr);

    // Shows a whole log; the first measurement column is chosen (and the
    // second, where there is one), as a frequency and a level would be.
    void ShowTable(storage::MeasurementLogTable table, const QString& title);
    // Starts afresh for a running log with these columns.
    void StartLive(const std::vector<std::string>& columns, const QString& title);
    // One row of the running log: ms since 1970 UTC, a value per column.
    void AddRow(int64_t time, const std::vector<double>& values);

    // The columns plotted: first (on the left axis), second (on the right
    // axis; -1 for none).
    void ChooseColumns(int first, int second);
    TrendPlot* Plot() const { return m_pPlot; }
    QComboBox* ColumnChoice(int which) const { return which == 0 ? m_pFirst : m_pSecond; }
    const storage::MeasurementLogTable& Table() const { return m_table; }

    // "Export Picture": the chart as PNG through the one writer.
    void OnExportPicture();
    std::function<QString(const QString& caption, const QString& name, const QString& filter)>
        m_promptSaveName;

  private:
    void FillChoices();
    void Replot();
    void AppendPoint(int which, std::size_t row);
    void FitAxes();

    storage::MeasurementLogTable m_table;
    TrendPlot* m_pPlot;
    QComboBox* m_pFirst;
    QComboBox* m_pSecond;
    bool m_bFilling = false;
};
