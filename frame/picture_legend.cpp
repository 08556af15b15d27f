/*
 * Builds a strip of facts about the picture on screen and joins it below that picture for export.
 * The export renders the view, gathers the facts from the document, adds the reference trace's
 * label from the view and hands the combined image to the PNG writer. Facts become texts first,
 * and the texts are then placed by their measured widths, so the strip's height follows from how
 * often they wrap.
 */
#include "frame/picture_legend.h"

#include "acquisition/reference_trace.h"
#include "acquisition/scope_doc.h"
#include "display/annotations.h"
#include "display/graticule.h"
#include "display/scope_view.h"
#include "frame/sweep_outputs.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <vector>

namespace {

constexpr int kPadding = 6;
constexpr int kGap = 18;

QString WithUnit(double value, const char* unit) {
    return FormatReadingForDisplay({"legend", unit, analysis::Reading{value, nullptr}});
}

QFont LegendFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    return font;
}

// Each text's top-left corner, flowing left to right and onto new lines.
std::vector<QPoint> FlowTexts(const QStringList& texts, const QFontMetrics& metrics, int width) {
    // A text wraps when its right edge would pass the right padding. In a width of 100, two texts
    // 40 wide start at 6 and 64; 64 + 40 = 104 exceeds 94, so the second goes to a new line.
    std::vector<QPoint> at;
    int x = kPadding;
    int y = kPadding;
    for (const QString& text : texts) {
        const int w = metrics.horizontalAdvance(text);
        // The first test keeps a text wider than the picture on the line it starts, which would
        // otherwise leave an empty line above it.
        if (x > kPadding && x + w > width - kPadding) {
            x = kPadding;
            y += metrics.height();
        }
        at.emplace_back(x, y);
        x += w + kGap;
    }
    return at;
}

} // namespace

LegendFacts DescribePicture(CScopeDoc& doc, const QString& source, const QDateTime& taken) {
    LegendFacts facts;
    const OnView onView = CurrentOnView(doc);
    const double timeBase = doc.m_fTimeBase;
    facts.samplePeriodUs = onView.samplePeriodUs;
    // The time base is in pixels per sample: at 0.5 and a 2 µs period, 50 pixels span 100 samples,
    // or 200 µs. A time base of zero or less gives 0 instead of a division by it.
    facts.timePerDivisionUs =
        timeBase > 0.0 ? kGridDivision / timeBase * facts.samplePeriodUs : 0.0;
    facts.voltsPerDivision =
        HeightVolts(kGridDivision, onView.inputCorrection, doc.m_fYCorrection.load());
    facts.sampleCount = static_cast<uint32_t>(onView.count);
    // Demo mode wins over a given source name; an empty name shows as a dash.
    facts.source = doc.m_nDemoMode != 0 ? QStringLiteral("demo signal")
                   : source.isEmpty()   ? QStringLiteral("\u2014")
                                        : source;
    facts.taken = taken;
    return facts;
}

QStringList LegendTexts(const LegendFacts& facts) {
    QStringList texts{
        QStringLiteral("Time/div: %1").arg(WithUnit(facts.timePerDivisionUs * 1e-6, "s")),
        QStringLiteral("Volts/div: %1").arg(WithUnit(facts.voltsPerDivision, "V")),
        QStringLiteral("Sample period: %1").arg(WithUnit(facts.samplePeriodUs * 1e-6, "s")),
        QStringLiteral("Samples: %1").arg(facts.sampleCount),
        QStringLiteral("Source: %1").arg(facts.source),
        facts.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    // Inserted before the last text, so the date and time stay at the end.
    if (!facts.reference.isEmpty())
        texts.insert(texts.size() - 1, QStringLiteral("Reference: %1").arg(facts.reference));
    return texts;
}

QImage AddLegendStrip(const QImage& picture, const LegendFacts& facts) {
    const QStringList texts = LegendTexts(facts);
    const QFont font = LegendFont();
    const QFontMetrics metrics(font);
    const int width = std::max(picture.width(), 1);
    const std::vector<QPoint> at = FlowTexts(texts, metrics, width);
    // The list is never empty, and y never decreases along it, so the last text marks the lowest
    // line.
    const int stripHeight = at.back().y() + metrics.height() + kPadding;

    QImage result(width, picture.height() + stripHeight, QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.drawImage(0, 0, picture);
    const int top = picture.height();
    painter.setPen(QColor(160, 160, 160));
    painter.drawLine(0, top, width - 1, top);
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 40));
    for (int i = 0; i < texts.size(); ++i) {
        const QPoint p = at[static_cast<std::size_t>(i)];
        // drawText takes the baseline, while the layout holds top-left corners; the ascent
        // converts between them.
        painter.drawText(QPoint(p.x(), top + p.y() + metrics.ascent()), texts[i]);
    }
    return result;
}

analysis::ExportResult ExportPictureWithLegendPng(CScopeView& view, const QString& source,
                                                  const QString& file) {
    const QImage picture = RenderViewPicture(view);
    LegendFacts facts = DescribePicture(*view.GetDocument(), source, QDateTime::currentDateTime());
    if (const ReferenceTrace* reference = view.Reference())
        facts.reference = QString::fromStdString(reference->label);
    return ExportPicturePng(AddLegendStrip(picture, facts), file);
}
