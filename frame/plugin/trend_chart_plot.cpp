// The trend plugin: the Trend dock's plot (trend_plot.h) drawn by Qt Charts,
// a maintained widget with date-time axes, two value axes, rubber-band zoom
// and scrolling built in, which drawing by hand would repeat. A module of its
// own that alone links Qt Charts (and the OpenGL libraries it brings), loaded
// by the program the first time a trend is shown.
// Zoom: drag a rectangle, or the wheel; pan: the arrow keys or a drag with
// the right button.

#include "frame/trend_plot.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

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

class ChartTrendPlot final : public TrendPlot {
  public:
    explicit ChartTrendPlot(QWidget* parent) : TrendPlot(parent) {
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
        auto* view = new TrendChartView(m_pChart, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        setFocusProxy(view);
    }

    void SetTitle(const QString& title) override { m_pChart->setTitle(title); }
    void SetSeries(int which, const QString& name, const QList<QPointF>& points) override {
        const bool shown = !name.isEmpty();
        m_series[which]->setName(name);
        m_series[which]->setVisible(shown);
        m_axes[which]->setVisible(shown);
        m_axes[which]->setTitleText(name);
        m_series[which]->replace(points);
    }
    void AppendPoint(int which, QPointF point) override { m_series[which]->append(point); }
    QList<QPointF> Points(int which) const override { return m_series[which]->points(); }
    QString SeriesName(int which) const override { return m_series[which]->name(); }
    void SetTimeRange(int64_t firstMs, int64_t lastMs) override {
        m_pTime->setRange(QDateTime::fromMSecsSinceEpoch(firstMs, Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(lastMs, Qt::UTC));
    }
    void SetValueRange(int which, double low, double high) override {
        m_axes[which]->setRange(low, high);
    }
    void ResetZoom() override { m_pChart->zoomReset(); }

  private:
    QChart* m_pChart;
    QLineSeries* m_series[2];
    QDateTimeAxis* m_pTime;
    QValueAxis* m_axes[2];
};

} // namespace

extern "C" {

Q_DECL_EXPORT int zt_trend_plot_interface() {
    return kTrendPlotInterface;
}

Q_DECL_EXPORT TrendPlot* zt_trend_plot_new(QWidget* parent) {
    return new ChartTrendPlot(parent);
}

} // extern "C"
