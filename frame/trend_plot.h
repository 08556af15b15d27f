#pragma once
// The Trend dock's plot, as the window sees it. The chart library behind it
// (Qt Charts, and the OpenGL libraries it brings) lives in a plugin of ours,
// libzt_trend_plugin.so, loaded the first time a trend is shown, so a window
// that never plots one neither maps nor pays for them at start.
//
// Everything here is inline and Qt's own types only: the program and the
// plugin each hold the same definition, and no symbol of one is needed by
// the other. Changing this class changes kTrendPlotInterface.

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <cstdint>

class TrendPlot : public QWidget {
  public:
    using QWidget::QWidget;
    ~TrendPlot() override = default;

    // Two series on one time axis: 0 on the left value axis, 1 on the right.
    // Points are (ms since 1970 UTC, value).
    virtual void SetTitle(const QString& title) = 0;
    // name empty: the series and its axis are hidden.
    virtual void SetSeries(int which, const QString& name, const QList<QPointF>& points) = 0;
    virtual void AppendPoint(int which, QPointF point) = 0;
    virtual QList<QPointF> Points(int which) const = 0;
    virtual QString SeriesName(int which) const = 0;

    virtual void SetTimeRange(int64_t firstMs, int64_t lastMs) = 0;
    virtual void SetValueRange(int which, double low, double high) = 0;
    // Back to the whole plot after zooming or panning.
    virtual void ResetZoom() = 0;
};

// What the plugin exports (extern "C"): its interface number, and a new plot
// owned by parent.
inline constexpr int kTrendPlotInterface = 1;
using TrendPlotInterfaceFunction = int (*)();
using NewTrendPlotFunction = TrendPlot* (*)(QWidget* parent);
