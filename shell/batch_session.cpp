// --export-sr: the sweep as a sigrok session.

#include "frame/session_export.h"
#include "shell/batch_run.h"
#include "shell/scope_app.h"

#include <filesystem>

BatchOutcome BatchExportSr(CScopeApp& app, const CommandLineOptions& options) {
    CScopeDoc* doc = app.Document();
    if (!doc)
        return {kExitFailure, QStringLiteral("the main window did not start")};
    // Going through UTF-16 keeps file names that the local 8-bit encoding could not hold.
    const storage::SessionResult result =
        ExportDocumentSession(*doc, std::filesystem::path(options.exportSr.toStdU16String()));
    // An outcome left at its defaults means success: its status is kExitOk and its error is empty.
    if (result.ok)
        return {};
    return {kExitFailure, QString::fromStdString(result.error)};
}
