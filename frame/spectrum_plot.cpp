/*
 * Maps a spectrum to pixels and paints it. PlotAxesFor picks the frequency and level ranges, and
 * the conversion functions, the ticks and the polyline all work from that one structure, so grid,
 * curve, marker and pointer agree. The widget stores the spectrum, scale, axis kind and pointer
 * position, and works the axes out anew on each use, so a resize needs no extra step. Each change
 * to this state schedules a repaint and then reports the bin under the pointer to the handler.
 */
#include "frame/spectrum_plot.h"

#include "frame/sweep_outputs.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kDbvSpan = 100.0;
constexpr int kLeftMargin = 46;
constexpr int kBottomMargin = 18;
constexpr int kTopMargin = 8;
constexpr int kRightMargin = 10;

// 1, 2 or 5 times a power of ten, at least `rough`.
double NiceStep(double rough) {
    // The tick loops advance by this step, so zero, negative, infinite or NaN input must still
    // give a positive one. Otherwise 4410 has the power 1000, and 5 is the first factor that
    // reaches it: 5000.
    if (!(rough > 0.0) || !std::isfinite(rough))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= rough)
            return m * power;
    }
    return 10.0 * power;
}

// Axis labels: "0", "500", "2.5k", "1M".
QString CompactHz(double hz) {
    if (hz >= 1e6)
        return QString::number(hz / 1e6, 'g', 3) + QLatin1Char('M');
    if (hz >= 1e3)
        return QString::number(hz / 1e3, 'g', 3) + QLatin1Char('k');
    return QString::number(hz, 'g', 3);
}

std::vector<double> FrequencyTicks(const SpectrumPlotAxes& axes) {
    std::vector<double> ticks;
    if (axes.logFrequency) {
        // One tick per decade, starting at the first power of ten inside the axis: from 30 Hz the
        // ticks are 100, 1000 and so on. The low end must be above zero for the logarithm.
        for (double f = std::pow(10.0, std::ceil(std::log10(axes.fLow))); f <= axes.fHigh; f *= 10)
            ticks.push_back(f);
        return ticks;
    }
    const double step = NiceStep((axes.fHigh - axes.fLow) / 5.0);
    // Starts on a multiple of the step, so 0 to 22050 Hz is marked at 0, 5000, 10000, 15000 and
    // 20000. The small tolerance keeps a last tick that repeated addition has pushed just past the
    // end.
    for (double f = std::ceil(axes.fLow / step) * step; f <= axes.fHigh + 1e-9 * step; f += step)
        ticks.push_back(f);
    return ticks;
}

std::vector<double> LevelTicks(const SpectrumPlotAxes& axes, SpectrumScale scale) {
    const double step =
        scale == SpectrumScale::kDbv ? 20.0 : NiceStep((axes.levelHigh - axes.levelLow) / 4.0);
    std::vector<double> ticks;
    // In dBV, an axis from -90 to 10 gets ticks at -80, -60, -40, -20 and 0; in volts, 0 to 2 gets
    // steps of 0.5.
    for (double l = std::ceil(axes.levelLow / step) * step; l <= axes.levelHigh + 1e-9 * step;
         l += step)
        ticks.push_back(l);
    return ticks;
}

} // namespace

double LevelOf(double rmsVolts, SpectrumScale scale) {
    return scale == SpectrumScale::kDbv ? analysis::ToDbv(rmsVolts) : rmsVolts;
}

SpectrumPlotAxes PlotAxesFor(const analysis::Spectrum& spectrum, SpectrumScale scale,
                             bool logFrequency, const QRectF& area) {
    SpectrumPlotAxes axes;
    axes.area = area;
    axes.logFrequency = logFrequency;
    const std::size_t bins = spectrum.rmsVolts.size();
    // With fewer than two bins there is no frequency range to show, so a fixed one keeps the empty
    // grid drawable.
    if (bins < 2) {
        axes.fLow = logFrequency ? 1.0 : 0.0;
        axes.fHigh = 10.0;
    } else {
        axes.fLow = logFrequency ? spectrum.FrequencyOf(1.0) : 0.0;
        axes.fHigh = spectrum.FrequencyOf(static_cast<double>(bins - 1));
        // Two bins on a logarithmic axis put both ends at bin 1; widening the range keeps the
        // conversions from dividing by zero.
        if (!(axes.fHigh > axes.fLow))
            axes.fHigh = axes.fLow + 1.0;
    }
    double highest = 0.0;
    for (std::size_t k = 1; k < bins; ++k)
        highest = std::max(highest, spectrum.rmsVolts[k]);
    // DC counts towards the top of the level axis even when a logarithmic axis draws no point for
    // it.
    if (bins > 0)
        highest = std::max(highest, spectrum.rmsVolts[0]);
    if (scale == SpectrumScale::kDbv) {
        // A highest level of 1 V is 0 dBV, which gives a top of 10 and a bottom of -90. The clamp
        // bounds the top when the level is extremely small or large.
        axes.levelHigh = std::ceil(analysis::ToDbv(highest) / 10.0) * 10.0 + 10.0;
        axes.levelHigh = std::clamp(axes.levelHigh, -140.0, 80.0);
        axes.levelLow = axes.levelHigh - kDbvSpan;
    } else {
        axes.levelLow = 0.0;
        // Four equal steps with at least 5 % of headroom: 1 V gives 0.2625 per step, rounded up to
        // 0.5, so the axis ends at 2 V. An all-zero spectrum gets 1 V.
        axes.levelHigh = highest > 0.0 ? NiceStep(highest * 1.05 / 4.0) * 4.0 : 1.0;
    }
    return axes;
}

double XOfFrequency(const SpectrumPlotAxes& axes, double hz) {
    double t;
    // The lower limit keeps the logarithm finite at 0 Hz, which then lands left of the area. On an
    // axis from 10 Hz to 10 kHz, 100 Hz lies a third of the way across.
    if (axes.logFrequency)
        t = std::log(std::max(hz, axes.fLow * 1e-3) / axes.fLow) / std::log(axes.fHigh / axes.fLow);
    else
        t = (hz - axes.fLow) / (axes.fHigh - axes.fLow);
    return axes.area.left() + t * axes.area.width();
}

// The inverse of XOfFrequency inside the area; an x beyond either edge gives the frequency at that
// edge.
double FrequencyAtX(const SpectrumPlotAxes& axes, double x) {
    const double t = std::clamp((x - axes.area.left()) / axes.area.width(), 0.0, 1.0);
    if (axes.logFrequency)
        return axes.fLow * std::pow(axes.fHigh / axes.fLow, t);
    return axes.fLow + t * (axes.fHigh - axes.fLow);
}

double YOfLevel(const SpectrumPlotAxes& axes, double level) {
    const double t = (level - axes.levelLow) / (axes.levelHigh - axes.levelLow);
    // Levels outside the axis are drawn on its bottom or top edge. Pixel y grows downwards, hence
    // the subtraction.
    return axes.area.bottom() - std::clamp(t, 0.0, 1.0) * axes.area.height();
}

std::size_t BinNearest(const analysis::Spectrum& spectrum, double hz) {
    if (spectrum.rmsVolts.empty() || !(spectrum.binWidthHz > 0.0))
        return 0;
    // With bins 50 Hz apart, 1030 Hz gives 20.6 and so bin 21. Clamping comes before the cast,
    // since a negative value must not be converted to an unsigned type.
    const double bin = std::round(hz / spectrum.binWidthHz);
    return static_cast<std::size_t>(
        std::clamp(bin, 0.0, static_cast<double>(spectrum.rmsVolts.size() - 1)));
}

std::vector<QPointF> SpectrumPolyline(const analysis::Spectrum& spectrum,
                                      const SpectrumPlotAxes& axes, SpectrumScale scale) {
    std::vector<QPointF> points;
    const std::size_t bins = spectrum.rmsVolts.size();
    if (bins < 2)
        return points;
    // On a logarithmic axis DC lies infinitely far to the left.
    const std::size_t first = axes.logFrequency ? 1 : 0;
    int column = 0;
    double best = 0.0;
    bool open = false;
    for (std::size_t k = first; k < bins; ++k) {
        const double x = XOfFrequency(axes, spectrum.FrequencyOf(static_cast<double>(k)));
        const int c = static_cast<int>(std::floor(x));
        const double level = LevelOf(spectrum.rmsVolts[k], scale);
        // Bins come in rising frequency, so those of one column are neighbours and one running
        // maximum is enough. Bins at x 46.2, 46.8 and 47.1 give two points: 46.5 with the higher
        // of the first two levels, and 47.5.
        if (open && c == column) {
            best = std::max(best, level);
            continue;
        }
        if (open)
            points.emplace_back(column + 0.5, YOfLevel(axes, best));
        column = c;
        best = level;
        open = true;
    }
    // The last column has no following bin to close it, so it is added here.
    if (open)
        points.emplace_back(column + 0.5, YOfLevel(axes, best));
    return points;
}

QString FrequencyText(double hz) {
    return FormatReadingForDisplay({"frequency", "Hz", analysis::Reading{hz, nullptr}});
}

QString LevelText(double rmsVolts, SpectrumScale scale) {
    if (scale == SpectrumScale::kDbv)
        return QString::asprintf("%.1f dBV", analysis::ToDbv(rmsVolts)).replace('-', QChar(0x2212));
    return FormatReadingForDisplay({"level", "V", analysis::Reading{rmsVolts, nullptr}});
}

CSpectrumPlot::CSpectrumPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("spectrumPlot"));
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    // Tells Qt not to clear the background first, so paintEvent has to fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CSpectrumPlot::SetSpectrum(analysis::Spectrum spectrum,
                                std::optional<analysis::SpectrumPeak> peak) {
    // Stored before the pointer is reported, because the handler may read Spectrum() and must find
    // the bins its index belongs to.
    m_spectrum = std::move(spectrum);
    m_peak = peak;
    update();
    ReportPointer();
}

void CSpectrumPlot::SetScale(SpectrumScale scale) {
    m_scale = scale;
    update();
    ReportPointer();
}

void CSpectrumPlot::SetLogFrequency(bool logFrequency) {
    m_bLogFrequency = logFrequency;
    update();
    ReportPointer();
}

SpectrumPlotAxes CSpectrumPlot::Axes() const {
    // At least one pixel each way, even in a tiny widget, since the conversions divide by the
    // area's width.
    const QRectF area(kLeftMargin, kTopMargin, std::max(1, width() - kLeftMargin - kRightMargin),
                      std::max(1, height() - kTopMargin - kBottomMargin));
    return PlotAxesFor(m_spectrum, m_scale, m_bLogFrequency, area);
}

void CSpectrumPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const SpectrumPlotAxes axes = Axes();
    const QRectF& area = axes.area;
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);

    // Grid and labels.
    p.setPen(QPen(QColor(220, 220, 220), 0, Qt::DotLine));
    for (double f : FrequencyTicks(axes)) {
        const double x = XOfFrequency(axes, f);
        p.setPen(QPen(QColor(210, 210, 210), 0, Qt::DotLine));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(Qt::darkGray);
        p.drawText(QRectF(x - 30, area.bottom() + 2, 60, kBottomMargin - 2),
                   Qt::AlignHCenter | Qt::AlignTop, CompactHz(f));
    }
    for (double l : LevelTicks(axes, m_scale)) {
        const double y = YOfLevel(axes, l);
        p.setPen(QPen(QColor(210, 210, 210), 0, Qt::DotLine));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(Qt::darkGray);
        const QString text = m_scale == SpectrumScale::kDbv ? QString::number(l, 'f', 0)
                                                            : QString::number(l, 'g', 3);
        p.drawText(QRectF(0, y - 7, kLeftMargin - 4, 14), Qt::AlignRight | Qt::AlignVCenter, text);
    }
    p.setPen(Qt::gray);
    p.drawRect(area);
    p.drawText(QRectF(2, 0, kLeftMargin, kTopMargin + 2), Qt::AlignLeft | Qt::AlignTop,
               m_scale == SpectrumScale::kDbv ? QStringLiteral("dBV") : QStringLiteral("V"));

    // The curve.
    p.save();
    // Keeps the curve, marker and reading inside the frame, with a pixel to spare at the top,
    // right and bottom for lines that run along the edge.
    p.setClipRect(area.adjusted(0, -1, 1, 1));
    const std::vector<QPointF> points = SpectrumPolyline(m_spectrum, axes, m_scale);
    p.setPen(QPen(QColor(30, 90, 200), 0));
    if (points.size() > 1)
        p.drawPolyline(points.data(), static_cast<int>(points.size()));

    // The highest peak: a marker and its reading.
    if (m_peak) {
        const QPointF at(XOfFrequency(axes, m_peak->frequencyHz),
                         YOfLevel(axes, LevelOf(m_peak->rmsVolts, m_scale)));
        p.setPen(QPen(QColor(220, 60, 40), 0));
        p.setBrush(QColor(220, 60, 40));
        QPainterPath marker;
        marker.moveTo(at + QPointF(0, -2));
        marker.lineTo(at + QPointF(-4, -9));
        marker.lineTo(at + QPointF(4, -9));
        marker.closeSubpath();
        p.drawPath(marker);
        const QString text = FrequencyText(m_peak->frequencyHz) + QStringLiteral(", ") +
                             LevelText(m_peak->rmsVolts, m_scale);
        // In the right half the reading goes to the left of the marker, ending 6 pixels from it,
        // so that it has room; near the top it is held at the area's edge.
        const bool left = at.x() > area.center().x();
        p.drawText(
            QRectF(left ? at.x() - 206 : at.x() + 6, std::max(area.top(), at.y() - 24), 200, 14),
            (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
    }
    // The pointer's line.
    if (m_pointerX) {
        p.setPen(QPen(QColor(120, 120, 120), 0, Qt::DashLine));
        p.drawLine(QPointF(*m_pointerX, area.top()), QPointF(*m_pointerX, area.bottom()));
    }
    p.restore();
}

void CSpectrumPlot::mouseMoveEvent(QMouseEvent* event) {
    const QRectF area = Axes().area;
    const double x = event->position().x();
    // Only the horizontal position matters: the margins at the sides count as no pointer, those
    // above and below do not.
    if (x >= area.left() && x <= area.right())
        m_pointerX = x;
    else
        m_pointerX.reset();
    update();
    ReportPointer();
}

void CSpectrumPlot::leaveEvent(QEvent*) {
    m_pointerX.reset();
    update();
    ReportPointer();
}

void CSpectrumPlot::ReportPointer() {
    if (!m_pointer)
        return;
    if (!m_pointerX || m_spectrum.rmsVolts.empty()) {
        m_pointer(std::nullopt);
        return;
    }
    // The pixel is kept rather than the bin, so after a new spectrum or axis the same pointer
    // position yields the bin that now lies there.
    m_pointer(BinNearest(m_spectrum, FrequencyAtX(Axes(), *m_pointerX)));
}
