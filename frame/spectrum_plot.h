#pragma once
// The spectrum dock's plot: axes computed by plain functions (frequency
// linear or logarithmic across, level in dBV or V up), the curve reduced to
// the highest bin per pixel column so that narrow peaks stay visible, the
// highest peak marked, and the level under the pointer reported.

#include "analysis/spectrum.h"

#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

enum class SpectrumScale { kDbv, kVolts };

struct SpectrumPlotAxes {
    QRectF area;        // where the curve goes
    double fLow = 0.0;  // Hz at the left edge
    double fHigh = 1.0; // Hz at the right edge
    bool logFrequency = false;
    double levelLow = 0.0; // dBV or V at the bottom
    double levelHigh = 1.0;
};

// The bin's level on the chosen scale.
double LevelOf(double rmsVolts, SpectrumScale scale);
// Axes that show every bin above DC (from bin 1 on a logarithmic axis) and
// the highest level with room above it: dBV in whole tens over 100 dB, V
// from zero.
SpectrumPlotAxes PlotAxesFor(const analysis::Spectrum& spectrum, SpectrumScale scale,
                             bool logFrequency, const QRectF& area);
double XOfFrequency(const SpectrumPlotAxes& axes, double hz);
double FrequencyAtX(const SpectrumPlotAxes& axes, double x);
double YOfLevel(const SpectrumPlotAxes& axes, double level);
// The bin nearest a frequency, clamped to the spectrum.
std::size_t BinNearest(const analysis::Spectrum& spectrum, double hz);
// One point per pixel column that holds a bin: the highest of them.
std::vector<QPointF> SpectrumPolyline(const analysis::Spectrum& spectrum,
                                      const SpectrumPlotAxes& axes, SpectrumScale scale);
// Texts of the dock: "1.000 kHz", "-3.2 dBV" or "512.0 mV".
QString FrequencyText(double hz);
QString LevelText(double rmsVolts, SpectrumScale scale);

class CSpectrumPlot : public QWidget {
  public:
    explicit CSpectrumPlot(QWidget* parent = nullptr);

    void SetSpectrum(analysis::Spectrum spectrum, std::optional<analysis::SpectrumPeak> peak);
    void SetScale(SpectrumScale scale);
    void SetLogFrequency(bool logFrequency);
    const analysis::Spectrum& Spectrum() const { return m_spectrum; }
    SpectrumPlotAxes Axes() const;
    // Told the frequency and level under the pointer, or nothing when it left.
    void SetPointerHandler(std::function<void(std::optional<std::size_t> bin)> handler) {
        m_pointer = std::move(handler);
    }

    QSize sizeHint() const override { return {360, 220}; }
    QSize minimumSizeHint() const override { return {200, 120}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void ReportPointer();

    analysis::Spectrum m_spectrum;
    std::optional<analysis::SpectrumPeak> m_peak;
    SpectrumScale m_scale = SpectrumScale::kDbv;
    bool m_bLogFrequency = false;
    std::optional<double> m_pointerX;
    std::function<void(std::optional<std::size_t>)> m_pointer;
};
