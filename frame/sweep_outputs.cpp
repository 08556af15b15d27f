/*
 * Turns the sweep and its view into measurements, a CSV file, a PNG picture and two text forms of
 * a reading. Measurements and CSV start from CopySweepOnView, so the work after it needs no lock.
 * The picture is drawn into an image, encoded in memory and then handed to storage as bytes.
 */
#include "frame/sweep_outputs.h"

#include "acquisition/scope_doc.h"
#include "display/painter_dc.h"
#include "display/scope_view.h"
#include "frame/sweep_on_view.h"
#include "storage/export_file.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

const QString kNoValue = QStringLiteral("\u2014");

} // namespace

analysis::SweepMeasurements MeasureDocumentSweep(CScopeDoc& doc) {
    return MeasureSweepOnView(CopySweepOnView(doc));
}

analysis::ExportResult ExportDocumentSweepCsv(CScopeDoc& doc, const std::filesystem::path& file) {
    // Copied under the lock, written without it. An average or high
    // resolution carries its extra digits, peak detect both extremes.
    const SweepOnView sweep = CopySweepOnView(doc);
    // Pairs take precedence: when there are any, the values are left out, so the CSV never
    // receives both.
    const bool peaks = !sweep.pairs.empty();
    return storage::ExportSweepCsv(
        file,
        {sweep.codes, sweep.samplePeriodUs, sweep.inputCorrection,
         sweep.demo ? std::string_view(kDemoCsvComment) : std::string_view(),
         peaks ? std::span<const float>() : std::span<const float>(sweep.values), sweep.pairs});
}

QImage RenderViewPicture(CScopeView& view) {
    QWidget* client = view.viewport();
    QImage picture(client->size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so whatever OnDraw leaves untouched would otherwise be
    // garbage.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // The same steps as a paint of the whole window.
    CPainterDC dc(&painter, client->rect(), false);
    const CPoint scroll = view.GetDeviceScrollPosition();
    // Shifts the drawing against the scroll position: with a scroll of 0, 120 the content's row
    // 120 lands on the picture's top row.
    dc.SetViewportOrg(-scroll.x, -scroll.y);
    view.OnDraw(&dc);
    dc.Flush();
    return picture;
}

analysis::ExportResult ExportViewPicturePng(CScopeView& view, const QString& file) {
    return ExportPicturePng(RenderViewPicture(view), file);
}

analysis::ExportResult ExportPicturePng(const QImage& picture, const QString& file) {
    // Encoded in memory first: the file itself is written by the one writer.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Going through UTF-16 lets the path convert the name to the platform's own form, so letters
    // beyond ASCII survive.
    const std::filesystem::path target(file.toStdU16String());
    if (!picture.save(&buffer, "PNG"))
        return {false, storage::CouldNotWrite(target, "the picture could not be encoded")};
    return storage::ExportBytes(target, std::string_view(png.constData(), png.size()));
}

QString FormatReadingForDisplay(const analysis::MeasurementRow& row) {
    const analysis::Reading& r = row.reading;
    if (!r.Valid() || !std::isfinite(r.value))
        return kNoValue;
    const QString unit = QString::fromUtf8(row.unit);
    // A reading without a unit is shown as a whole number: 12.6 becomes 13.
    if (unit.isEmpty())
        return QString::number(std::llround(r.value));
    if (unit == QStringLiteral("%"))
        return QString::asprintf("%.1f %%", r.value);
    struct Prefix {
        double scale;
        const char* text;
    };
    // The micro sign, as everywhere in the program's texts.
    static constexpr Prefix kPrefixes[] = {{1e6, "M"},  {1e3, "k"},       {1.0, ""},
                                           {1e-3, "m"}, {1e-6, "\u00b5"}, {1e-9, "n"}};
    const double magnitude = std::fabs(r.value);
    // Zero has no magnitude to choose by and keeps the plain unit.
    const Prefix* prefix = &kPrefixes[2];
    if (magnitude > 0.0) {
        // The smallest prefix stays when nothing in the table matches: 5e-11 V shows as 0.050 nV.
        // The table must run from large to small, because the first match wins.
        prefix = &kPrefixes[std::size(kPrefixes) - 1];
        for (const Prefix& p : kPrefixes) {
            // 999.95 and up would print as 1000.0: the next prefix up.
            if (magnitude >= p.scale * 0.99995) {
                prefix = &p;
                break;
            }
        }
    }
    const double scaled = r.value / prefix->scale;
    const double a = std::fabs(scaled);
    // Keeps four significant digits from 1 up, with the limits set where rounding adds a digit:
    // 9.9996 prints as 10.00 and 99.996 as 100.0. A reading of 0.00025 s takes the micro prefix,
    // scales to 250 and prints as 250.0.
    const int decimals = a >= 99.995 ? 1 : a >= 9.9995 ? 2 : 3;
    return QStringLiteral("%1 %2%3").arg(QString::asprintf("%.*f", decimals, scaled),
                                         QString::fromUtf8(prefix->text), unit);
}

std::string FormatMeasurementLine(const analysis::MeasurementRow& row) {
    std::string line = row.name;
    line += ' ';
    if (row.reading.Valid() && std::isfinite(row.reading.value)) {
        // What "%.6g" prints in the C locale, whatever the user's locale is.
        char value[32];
        // Six digits with sign, point and exponent fit easily in 32 characters. to_chars adds no
        // terminating zero, so the end comes from written.ptr.
        const auto written = std::to_chars(value, value + sizeof value, row.reading.value,
                                           std::chars_format::general, 6);
        line.append(value, written.ptr);
    } else {
        line += "\u2014";
    }
    // The unit must not be null; an empty one leaves no trailing space.
    if (*row.unit) {
        line += ' ';
        line += row.unit;
    }
    return line;
}
