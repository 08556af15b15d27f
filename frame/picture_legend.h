#pragma once
// The legend strip below an exported picture: time and volts per division
// (the grid's 50 pixels), the sample period, the sample count, the signal
// source and the date and time, so that the picture can be read without the
// program.

#include "analysis/sweep_csv.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>

class CScopeDoc;
class CScopeView;

struct LegendFacts {
    double timePerDivisionUs = 0.0;
    double voltsPerDivision = 0.0;
    double samplePeriodUs = 0.0;
    uint32_t sampleCount = 0;
    QString source;
    QDateTime taken;
    QString reference; // the reference trace drawn under the trace; empty: none
};

// The facts of the picture on screen; source names where the trace comes from.
LegendFacts DescribePicture(CScopeDoc& doc, const QString& source, const QDateTime& taken);
// One text per fact, in the order above (the reference's only when there is one) ("Time/div: 150.0
// µs", ...).
QStringList LegendTexts(const LegendFacts& facts);
// The picture with the strip below it, as wide as the picture; the texts
// wrap onto further lines where the picture is narrow.
QImage AddLegendStrip(const QImage& picture, const LegendFacts& facts);

// Export Picture: the view's picture with its legend, as PNG through a
// temporary file; on failure the message names the file and the reason.
analysis::ExportResult ExportPictureWithLegendPng(CScopeView& view, const QString& source,
                                                  const QString& file);
