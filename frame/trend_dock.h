#pragma once
// The Trend dock: one or two columns of a measurement log against clock
// time, from a log file (File > "Open Measurement Log...") or from the log
// the window is writing, row by row. Qt Charts draws it: a maintained
// widget with date-time axes, two value axes, rubber-band zoom and
// scrolling built in, which drawing by hand would repeat.
// Zoom: drag a rectangle, or the wheel; pan: the arrow keys or a drag with
// the right button; "Reset zoom" shows everything again.

#include "storage/measurement_log_reader.h"

#include <QDockWidget>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

class CTrendDock : public QDockWidget {
  public:
    explicit CTrendDock(QWidget* parent = nullptr);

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
    QLineSeries* Series(int which) const { return m_series[which]; }
    QChartView* View() const { return m_pView; }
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
    QChart* m_pChart;
    QChartView* m_pView;
    QComboBox* m_pFirst;
    QComboBox* m_pSecond;
    QLineSeries* m_series[2];
    QDateTimeAxis* m_pTime;
    QValueAxis* m_axes[2];
    bool m_bFilling = false;
};
