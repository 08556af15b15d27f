#include "frame/trend_dock.h"

#include "frame/sweep_outputs.h"
#include "platform/message_box.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A chart view that zooms with the wheel and pans with the arrow keys or a
// drag of the right button; the left button draws the zoom rectangle.
class TrendChartView final : public QChartView {
  public:
    explicit TrendChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
        setRubberBand(QChartView::RectangleRubberBand);
        setFocusPolicy(Qt::StrongFocus);
        setRenderHint(QPainter::Antialiasing);
    }

  protected:
    void wheelEvent(QWheelEvent* event) override {
        chart()->zoom(event->angleDelta().y() > 0 ? 1.25 : 0.8);
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const qreal step = 20.0;
        switch (event->key()) {
        case Qt::Key_Left:
            chart()->scroll(-step, 0);
            break;
        case Qt::Key_Right:
            chart()->scroll(step, 0);
            break;
        case Qt::Key_Up:
            chart()->scroll(0, step);
            break;
        case Qt::Key_Down:
            chart()->scroll(0, -step);
            break;
        default:
            QChartView::keyPressEvent(event);
            return;
        }
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) {
            m_panFrom = event->position();
            m_bPanning = true;
            event->accept();
            return;
        }
        QChartView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_bPanning) {
            const QPointF delta = event->position() - m_panFrom;
            chart()->scroll(-delta.x(), delta.y());
            m_panFrom = event->position();
            event->accept();
            return;
        }
        QChartView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton && m_bPanning) {
            m_bPanning = false;
            event->accept();
            return;
        }
        QChartView::mouseReleaseEvent(event);
    }

  private:
    QPointF m_panFrom;
    bool m_bPanning = false;
};

constexpr const char* kNone = "(none)";

} // namespace

CTrendDock::CTrendDock(QWidget* parent) : QDockWidget(QStringLiteral("Trend"), parent) {
    setObjectName(QStringLiteral("trendDock"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    m_pChart = new QChart;
    m_pChart->legend()->setAlignment(Qt::AlignBottom);
    m_pTime = new QDateTimeAxis;
    m_pTime->setFormat(QStringLiteral("HH:mm:ss"));
    m_pTime->setTitleText(QStringLiteral("Time (UTC)"));
    m_pChart->addAxis(m_pTime, Qt::AlignBottom);
    for (int i = 0; i < 2; ++i) {
        m_axes[i] = new QValueAxis;
        m_pChart->addAxis(m_axes[i], i == 0 ? Qt::AlignLeft : Qt::AlignRight);
        m_series[i] = new QLineSeries;
        m_pChart->addSeries(m_series[i]);
        m_series[i]->attachAxis(m_pTime);
        m_series[i]->attachAxis(m_axes[i]);
    }
    m_pView = new TrendChartView(m_pChart, this);
    m_pView->setMinimumSize(320, 200);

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
    layout->addWidget(m_pView, 1);
    setWidget(body);

    const auto choose = [this] {
        if (!m_bFilling)
            ChooseColumns(m_pFirst->currentIndex(), m_pSecond->currentIndex() - 1);
    };
    connect(m_pFirst, &QComboBox::currentIndexChanged, this, choose);
    connect(m_pSecond, &QComboBox::currentIndexChanged, this, choose);
    connect(reset, &QPushButton::clicked, this, [this] {
        m_pChart->zoomReset();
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
    m_pChart->setTitle(title);
    FillChoices();
    // Without min/max columns the second column is the second measurement;
    // with them, it is the first one's minimum: plotted on the same scale
    // is then more telling, so only the first is chosen.
    const int columns = static_cast<int>(m_table.columns.size());
    int second = -1;
    if (columns > 1 && m_table.columns[1].find(" min ") == std::string::npos &&
        m_table.columns[1].find(" max ") == std::string::npos)
        second = 1;
    ChooseColumns(columns > 0 ? 0 : -1, second);
}

void CTrendDock::StartLive(const std::vector<std::string>& columns, const QString& title) {
    storage::MeasurementLogTable table;
    table.columns = columns;
    table.values.resize(columns.size());
    ShowTable(std::move(table), title);
}

void CTrendDock::AddRow(int64_t time, const std::vector<double>& values) {
    m_table.times.push_back(time);
    for (std::size_t c = 0; c < m_table.values.size(); ++c)
        m_table.values[c].push_back(c < values.size() ? values[c] : std::nan(""));
    const std::size_t row = m_table.times.size() - 1;
    AppendPoint(0, row);
    AppendPoint(1, row);
    FitAxes();
}

void CTrendDock::ChooseColumns(int first, int second) {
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
        m_series[which]->append(static_cast<qreal>(m_table.times[row]), value);
}

void CTrendDock::Replot() {
    for (int which = 0; which < 2; ++which) {
        m_series[which]->clear();
        QComboBox* choice = which == 0 ? m_pFirst : m_pSecond;
        const bool shown = choice->currentIndex() >= (which == 0 ? 0 : 1);
        m_series[which]->setName(shown ? choice->currentText() : QString());
        m_series[which]->setVisible(shown);
        m_axes[which]->setVisible(shown);
        m_axes[which]->setTitleText(shown ? choice->currentText() : QString());
        QList<QPointF> points;
        for (std::size_t row = 0; row < m_table.times.size(); ++row) {
            const int column = which == 0 ? choice->currentIndex() : choice->currentIndex() - 1;
            if (column < 0)
                break;
            const double value = m_table.values[static_cast<std::size_t>(column)][row];
            if (std::isfinite(value))
                points.append(QPointF(static_cast<qreal>(m_table.times[row]), value));
        }
        m_series[which]->replace(points);
    }
    FitAxes();
}

void CTrendDock::FitAxes() {
    if (!m_table.times.empty()) {
        const int64_t first = m_table.times.front();
        // At least a second wide, so one row still has an axis.
        const int64_t last = std::max<int64_t>(m_table.times.back(), first + 1000);
        m_pTime->setRange(QDateTime::fromMSecsSinceEpoch(first, Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(last, Qt::UTC));
    }
    for (int which = 0; which < 2; ++which) {
        const QList<QPointF> points = m_series[which]->points();
        if (points.isEmpty())
            continue;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const QPointF& p : points) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
        const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::fabs(hi) * 0.01, 1e-9);
        m_axes[which]->setRange(lo - margin, hi + margin);
    }
}

void CTrendDock::OnExportPicture() {
    const QString file =
        m_promptSaveName(QStringLiteral("Export Picture"), QStringLiteral("trend.png"),
                         QStringLiteral("PNG pictures (*.png);;All files (*)"));
    if (file.isEmpty())
        return;
    const analysis::ExportResult result = ExportPicturePng(m_pView->grab().toImage(), file);
    if (!result.ok)
        platform::ShowMessageBox(this, result.error, platform::kAppName,
                                 platform::kMbIconExclamation);
}
