// The spectrum step of a run without a window: the sweep's spectrum as CSV.

#include "frame/spectrum_source.h"
#include "shell/batch_run.h"
#include "shell/scope_app.h"

#include <filesystem>

BatchOutcome BatchExportSpectrum(CScopeApp& app, const CommandLineOptions& options) {
    CScopeDoc* doc = app.Document();
    if (!doc)
        return {kExitFailure, QStringLiteral("the main window did not start")};
    const SpectrumExport result = ExportDocumentSpectrumCsv(
        *doc, std::filesystem::path(options.exportSpectrum.toStdU16String()),
        options.spectrumWindow);
    if (result.ok)
        return {};
    return {kExitFailure, QString::fromStdString(result.error)};
}
