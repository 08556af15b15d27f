// --decode after --one-record: the sweep on view decoded, its CSV into
// --decode-out or onto standard output.

#include "frame/decode_on_view.h"
#include "shell/batch_run.h"
#include "shell/scope_app.h"
#include "storage/export_file.h"

#include <cstdio>
#include <filesystem>

// Checks run from the window to the request to the decoder, and nothing is written until all have
// passed. A missing document is a failure of the run; a refused request or decode counts as wrong
// usage, so scripts can tell them apart by the exit status.
BatchOutcome BatchDecode(CScopeApp& app, const CommandLineOptions& options) {
    CScopeDoc* doc = app.Document();
    if (!doc)
        return {kExitFailure, QStringLiteral("the main window did not start")};
    std::string why;
    const auto request = ReadDecodeRequest(options.decode, options.decodeThreshold, why);
    if (!request)
        return {kExitUsage, QString::fromStdString(why)};
    const decode::DecodedSweep decoded = DecodeOnView(*doc, *request);
    // A decoder, an option or the library refused: a usage error, in its words.
    if (!decoded.ok)
        return {kExitUsage,
                QStringLiteral("--decode: %1").arg(QString::fromStdString(decoded.error))};
    return WriteDecodedRows(options, decoded.rows);
}

BatchOutcome WriteDecodedRows(const CommandLineOptions& options,
                              const std::vector<decode::DecodedRow>& rows) {
    const std::string csv = decode::DecodedCsv(rows);
    if (!options.decodeOut.isEmpty()) {
        // Passes the name on as UTF-16, so characters outside the local code page survive.
        const analysis::ExportResult written =
            storage::ExportBytes(std::filesystem::path(options.decodeOut.toStdU16String()), csv);
        if (!written.ok)
            return {kExitFailure, QString::fromStdString(written.error)};
        return {};
    }
    // Output is buffered, so a full disk may show only at the flush; both results are checked.
    // Empty text passes, since 0 bytes written equals its size.
    if (std::fwrite(csv.data(), 1, csv.size(), stdout) != csv.size() || std::fflush(stdout) != 0)
        return {kExitFailure, QStringLiteral("the decoded rows could not be written to standard "
                                             "output")};
    return {};
}
