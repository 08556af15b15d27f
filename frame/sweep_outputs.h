#pragma once
// What leaves the program from the sweep on screen: its measurements, its CSV
// file and the view's picture. Shared by the window's commands and dock and
// by the command line's one-shot runs.

#include "analysis/measurements.h"
#include "analysis/sweep_csv.h"

#include <QImage>
#include <QString>
#include <filesystem>
#include <span>
#include <string>

#include "acquisition/on_view.h"

class CScopeDoc;
class CScopeView;

// Every output reads what is on view as it describes itself (DescribeOnView):
// the last sweep taken with its own length and period, the roll's newest
// samples, or the part of a recording on view with the file's scale.

// The comment above the CSV header while the buffer holds the demo signal.
inline constexpr const char* kDemoCsvComment = "Demo signal: no sweep captured yet";

// What is on view (all of its samples, not only the visible part), with its
// own length, sample period and scale.
analysis::SweepMeasurements MeasureDocumentSweep(CScopeDoc& doc);

// Copies the sweep, then writes it without holding up the capture thread.
analysis::ExportResult ExportDocumentSweepCsv(CScopeDoc& doc, const std::filesystem::path& file);

// The view's picture as the screen shows it: the visible client area at its
// size in pixels, drawn through the view's own OnDraw.
QImage RenderViewPicture(CScopeView& view);
// Writes that picture as PNG through the atomic writer; on failure the
// message names the file and the reason.
analysis::ExportResult ExportViewPicturePng(CScopeView& view, const QString& file);
// Writes any picture as PNG the same way.
analysis::ExportResult ExportPicturePng(const QImage& picture, const QString& file);

// For the dock: the value with a prefix for its unit ("1.000 kHz", "250.0 µs",
// "50.0 %"), or "—" when there is none.
QString FormatReadingForDisplay(const analysis::MeasurementRow& row);
// For standard output: "name value unit", the value in the plain unit with six
// significant digits, or "—" when there is none.
std::string FormatMeasurementLine(const analysis::MeasurementRow& row);
