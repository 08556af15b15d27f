#include "shell/print_into_file.h"

#include "storage/atomic_file.h"

#include <QFile>
#include <QPrinter>
#include <filesystem>

namespace {

// The printer does not report a write that failed on the way (a full disk);
// a PDF written to its end closes with its end-of-file marker.
bool EndsAsAPdf(const QString& path) {
    QFile pdf(path);
    if (!pdf.open(QIODevice::ReadOnly) || pdf.size() < 16)
        return false;
    pdf.seek(pdf.size() - 16);
    return pdf.read(16).trimmed().endsWith("%%EOF");
}

// Gives the printer its target back however the print ends.
class OutputNameRestorer {
  public:
    explicit OutputNameRestorer(QPrinter& printer)
        : m_printer(printer), m_target(printer.outputFileName()) {}
    ~OutputNameRestorer() { m_printer.setOutputFileName(m_target); }
    OutputNameRestorer(const OutputNameRestorer&) = delete;
    OutputNameRestorer& operator=(const OutputNameRestorer&) = delete;

  private:
    QPrinter& m_printer;
    QString m_target;
};

} // namespace

PrintIntoFileOutcome PrintIntoFile(QPrinter& printer, const std::function<bool()>& print) {
    const OutputNameRestorer restorer(printer);
    storage::AtomicFile file(std::filesystem::path(printer.outputFileName().toStdU16String()));
    if (!file.Open())
        return {false, file.Error()};
    const QString temporary = QString::fromStdU16String(file.TemporaryPath().u16string());
    // The printer picks the format from the name's suffix when it is set;
    // the temporary's name has none of its own, so the format is set again.
    printer.setOutputFileName(temporary);
    printer.setOutputFormat(QPrinter::PdfFormat);
    if (!print())
        return {false,
                file.Error().empty() ? std::string("the page could not be written") : file.Error()};
    if (!EndsAsAPdf(temporary))
        return {false, file.Error().empty() ? std::string("the page could not be written in full")
                                            : file.Error()};
    if (!file.Commit())
        return {false, file.Error()};
    return {true, {}};
}
