#include "frame/sweep_outputs.h"

#include "acquisition/scope_doc.h"
#include "display/painter_dc.h"
#include "display/scope_view.h"

#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

const QString kNoValue = QStringLiteral("\u2014");

struct SweepSource {
    double samplePeriodUs;
    double inputCorrection;
    bool demo;
};

SweepSource DescribeSweep(const CScopeDoc& doc) {
    return {doc.m_fSamplePeriod, doc.m_fInputCorrection, doc.m_nDemoMode != 0};
}

std::size_t SweepLength(const CScopeDoc& doc) {
    return std::min<std::size_t>(doc.m_nSampleCount.load(), SampleBuffer::kCapacity);
}

} // namespace

analysis::SweepMeasurements MeasureDocumentSweep(CScopeDoc& doc) {
    const SweepSource source = DescribeSweep(doc);
    const std::size_t count = SweepLength(doc);
    auto samples = doc.m_Samples.Lock();
    return analysis::MeasureSweep({samples.data(), count}, source.samplePeriodUs,
                                  source.inputCorrection);
}

analysis::ExportResult ExportDocumentSweepCsv(CScopeDoc& doc, const std::filesystem::path& file) {
    const SweepSource source = DescribeSweep(doc);
    std::vector<uint8_t> codes;
    {
        auto samples = doc.m_Samples.Lock();
        codes.assign(samples.data(), samples.data() + SweepLength(doc));
    }
    return analysis::ExportSweepCsv(
        file, {codes, source.samplePeriodUs, source.inputCorrection,
               source.demo ? std::string_view(kDemoCsvComment) : std::string_view()});
}

QImage RenderViewPicture(CScopeView& view) {
    QWidget* client = view.viewport();
    QImage picture(client->size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // The same steps as a paint of the whole window.
    CPainterDC dc(&painter, client->rect(), false);
    const CPoint scroll = view.GetDeviceScrollPosition();
    dc.SetViewportOrg(-scroll.x, -scroll.y);
    view.OnDraw(&dc);
    dc.Flush();
    return picture;
}

analysis::ExportResult ExportViewPicturePng(CScopeView& view, const QString& file) {
    return ExportPicturePng(RenderViewPicture(view), file);
}

analysis::ExportResult ExportPicturePng(const QImage& picture, const QString& file) {
    QSaveFile out(file);
    const auto failure = [&](const QString& reason) {
        return analysis::ExportResult{
            false, QStringLiteral("Could not write \"%1\": %2.").arg(file, reason).toStdString()};
    };
    if (!out.open(QIODevice::WriteOnly))
        return failure(out.errorString());
    if (!picture.save(&out, "PNG")) {
        out.cancelWriting();
        return failure(out.error() != QFileDevice::NoError ? out.errorString()
                                                           : QStringLiteral("the picture could "
                                                                            "not be encoded"));
    }
    if (!out.commit())
        return failure(out.errorString());
    return {true, {}};
}

QString FormatReadingForDisplay(const analysis::MeasurementRow& row) {
    const analysis::Reading& r = row.reading;
    if (!r.Valid() || !std::isfinite(r.value))
        return kNoValue;
    const QString unit = QString::fromUtf8(row.unit);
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
    const Prefix* prefix = &kPrefixes[2];
    if (magnitude > 0.0) {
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
        const auto written = std::to_chars(value, value + sizeof value, row.reading.value,
                                           std::chars_format::general, 6);
        line.append(value, written.ptr);
    } else {
        line += "\u2014";
    }
    if (*row.unit) {
        line += ' ';
        line += row.unit;
    }
    return line;
}
