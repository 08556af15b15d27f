/*
 * Holds a measurement log as a table and draws one or two of its columns on the plot handed in.
 * ShowTable and StartLive replace the table, refill the two boxes and redraw both series; AddRow
 * adds to the table and sends the plot just the new points. The boxes' current indexes are the
 * sole record of what is plotted, and the second box counts one higher than the table because of
 * its "(none)" entry.
 */
#include "frame/trend_dock.h"

#include "frame/sweep_outputs.h"
#include "frame/trend_plot.h"
#include "platform/message_box.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr const char* kNone = "(none)";

} // namespace

CTrendDock::CTrendDock(TrendPlot* plot, QWidget* parent)
    : QDockWidget(QStringLiteral("Trend"), parent), m_pPlot(plot) {
    setObjectName(QStringLiteral("trendDock"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    m_pPlot->setMinimumSize(320, 200);

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    auto* controls = new QHBoxLayout;
    m_pFirst = new QComboBox(body);
    m_pFirst->setObjectName(QStringLiteral("trendFirst"));
    m_pSecond = new QComboBox(body);
    m_pSecond->setObjectName(QStringLiteral("trendSecond"));
    auto* reset = new QPushButton(QStringLiteral("Reset zoom"), body);
    auto* exportPicture = new QPushButton(QStringLiteral("Export Picture..."), body);
    exportPicture->setObjectName(QStringLiteral("trendExportPicture"));
    controls->addWidget(new QLabel(QStringLiteral("Plot:"), body));
    controls->addWidget(m_pFirst, 1);
    controls->addWidget(new QLabel(QStringLiteral("and"), body));
    controls->addWidget(m_pSecond, 1);
    controls->addWidget(reset);
    controls->addWidget(exportPicture);
    layout->addLayout(controls);
    // Adding the plot to the layout makes it a child of body, so it is deleted with the dock.
    layout->addWidget(m_pPlot, 1);
    setWidget(body);

    // Index 0 of the second box becomes -1, no column. The flag matters because clear() and the
    // first addItem() change a box's current index, which would otherwise redraw from half-filled
    // boxes.
    const auto choose = [this] {
        if (!m_bFilling)
            ChooseColumns(m_pFirst->currentIndex(), m_pSecond->currentIndex() - 1);
    };
    connect(m_pFirst, &QComboBox::currentIndexChanged, this, choose);
    connect(m_pSecond, &QComboBox::currentIndexChanged, this, choose);
    // FitAxes comes last, so the ranges are set from the rows held now, whatever ResetZoom went
    // back to.
    connect(reset, &QPushButton::clicked, this, [this] {
        m_pPlot->ResetZoom();
        FitAxes();
    });
    connect(exportPicture, &QPushButton::clicked, this, &CTrendDock::OnExportPicture);
    m_promptSaveName = [this](const QString& caption, const QString& name, const QString& filter) {
        return QFileDialog::getSaveFileName(this, caption, name, filter);
    };
}

void CTrendDock::FillChoices() {
    m_bFilling = true;
    m_pFirst->clear();
    m_pSecond->clear();
    m_pSecond->addItem(QString::fromUtf8(kNone));
    for (const std::string& column : m_table.columns) {
        m_pFirst->addItem(QString::fromStdString(column));
        m_pSecond->addItem(QString::fromStdString(column));
    }
    m_bFilling = false;
}

void CTrendDock::ShowTable(storage::MeasurementLogTable table, const QString& title) {
    m_table = std::move(table);
    m_pPlot->SetTitle(title);
    FillChoices();
    // Without min/max columns the second column is the second measurement;
    // with them, it is the first one's minimum: plotted on the same scale
    // is then more telling, so only the first is chosen.
    const int columns = static_cast<int>(m_table.columns.size());
    int second = -1;
    // The spaces are part of the test: a second column "Level min (V)" leaves second at -1, while
    // "Level (V)" is chosen as column 1.
    if (columns > 1 && m_table.columns[1].find(" min ") == std::string::npos &&
        m_table.columns[1].find(" max ") == std::string::npos)
        second = 1;
    ChooseColumns(columns > 0 ? 0 : -1, second);
}

void CTrendDock::StartLive(const std::vector<std::string>& columns, const QString& title) {
    storage::MeasurementLogTable table;
    table.columns = columns;
    // AddRow walks the value vectors, not the names, so there must be an empty one for each column
    // or the values would be lost.
    table.values.resize(columns.size());
    ShowTable(std::move(table), title);
}

void CTrendDock::AddRow(int64_t time, const std::vector<double>& values) {
    m_table.times.push_back(time);
    // Keeps the value vectors as long as times, which lets one row number index them all: with
    // three columns, values of {1, 2} store 1, 2 and NaN; a fourth value would be dropped.
    for (std::size_t c = 0; c < m_table.values.size(); ++c)
        m_table.values[c].push_back(c < values.size() ? values[c] : std::nan(""));
    const std::size_t row = m_table.times.size() - 1;
    AppendPoint(0, row);
    AppendPoint(1, row);
    FitAxes();
}

void CTrendDock::ChooseColumns(int first, int second) {
    // The flag turns two index changes into one Replot. Without it, setting the first box would
    // call back here with the second box's old index. A first of -1 leaves that box without a
    // selection.
    m_bFilling = true;
    m_pFirst->setCurrentIndex(first);
    m_pSecond->setCurrentIndex(second + 1);
    m_bFilling = false;
    Replot();
}

void CTrendDock::AppendPoint(int which, std::size_t row) {
    const int column = which == 0 ? m_pFirst->currentIndex() : m_pSecond->currentIndex() - 1;
    if (column < 0 || static_cast<std::size_t>(column) >= m_table.values.size())
        return;
    const double value = m_table.values[static_cast<std::size_t>(column)][row];
    // An interval without a value leaves a gap in the data, not a point.
    if (std::isfinite(value))
        m_pPlot->AppendPoint(which, QPointF(static_cast<qreal>(m_table.times[row]), value));
}

void CTrendDock::Replot() {
    for (int which = 0; which < 2; ++which) {
        QComboBox* choice = which == 0 ? m_pFirst : m_pSecond;
        // Entry 0 of the second box is "(none)", so its columns start at 1. When nothing is
        // chosen, the empty name passed below hides the series.
        const bool shown = choice->currentIndex() >= (which == 0 ? 0 : 1);
        QList<QPointF> points;
        for (std::size_t row = 0; row < m_table.times.size(); ++row) {
            const int column = which == 0 ? choice->currentIndex() : choice->currentIndex() - 1;
            if (column < 0)
                break;
            const double value = m_table.values[static_cast<std::size_t>(column)][row];
            if (std::isfinite(value))
                points.append(QPointF(static_cast<qreal>(m_table.times[row]), value));
        }
        m_pPlot->SetSeries(which, shown ? choice->currentText() : QString(), points);
    }
    FitAxes();
}

void CTrendDock::FitAxes() {
    if (!m_table.times.empty()) {
        // Takes the first and last rows as the ends, so rows are expected in time order. A single
        // row at 5000 ms gives 5000 to 6000.
        const int64_t first = m_table.times.front();
        // At least a second wide, so one row still has an axis.
        const int64_t last = std::max<int64_t>(m_table.times.back(), first + 1000);
        m_pPlot->SetTimeRange(first, last);
    }
    for (int which = 0; which < 2; ++which) {
        const QList<QPointF> points = m_pPlot->Points(which);
        if (points.isEmpty())
            continue;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const QPointF& p : points) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
        // Values from 2 to 4 get 0.1 on either side, so 1.9 to 4.1. A flat line has no span and
        // takes 1 % of its height: 50 gives 49.5 to 50.5, and 0 falls back to 1e-9 so the range
        // still has some width.
        const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::fabs(hi) * 0.01, 1e-9);
        m_pPlot->SetValueRange(which, lo - margin, hi + margin);
    }
}

void CTrendDock::OnExportPicture() {
    const QString file =
        m_promptSaveName(QStringLiteral("Export Picture"), QStringLiteral("trend.png"),
                         QStringLiteral("PNG pictures (*.png);;All files (*)"));
    if (file.isEmpty())
        return;
    // The picture is the plot widget at its present size and zoom, without the boxes and buttons.
    const analysis::ExportResult result = ExportPicturePng(m_pPlot->grab().toImage(), file);
    if (!result.ok)
        platform::ShowMessageBox(this, result.error, platform::kAppName,
                                 platform::kMbIconExclamation);
}
