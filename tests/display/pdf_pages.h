/*
 * Rasterises a PDF through an external program into a temporary directory and loads the resulting
 * PNGs into memory, so tests can check printed output pixel by pixel.
 */
#pragma once
// The pages of a PDF file as images, rendered by pdftoppm (poppler-utils).

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <vector>

struct PdfPages {
    std::vector<QImage> pages;
    QString error; // why nothing was rendered
};

inline PdfPages RenderPdfPages(const QString& pdf, int dotsPerInch) {
    PdfPages result;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty()) {
        result.error = QStringLiteral("pdftoppm is missing (poppler-utils; see scripts/deps)");
        return result;
    }
    // Removed with its files on return, so the images must be loaded before then.
    QTemporaryDir out;
    QProcess process;
    // At 100 dots per inch, six units of a 600 dpi printer become one pixel.
    process.start(tool, {QStringLiteral("-r"), QString::number(dotsPerInch), QStringLiteral("-png"),
                         pdf, out.filePath(QStringLiteral("page"))});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        result.error = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }
    // pdftoppm pads page numbers with zeros to equal width, so name order is page order.
    const QStringList files =
        QDir(out.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        result.pages.push_back(QImage(out.filePath(file)).convertToFormat(QImage::Format_RGB32));
    return result;
}
