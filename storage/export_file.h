#pragma once
// The files a user asks for (the sweep's CSV, pictures, prints), written
// through the one atomic writer, with a failure message that names the file
// and the reason: "Could not write "<file>": <reason>."

#include "analysis/sweep_csv.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace storage {

std::string CouldNotWrite(const std::filesystem::path& file, std::string_view reason);

// The bytes as the file's new content.
analysis::ExportResult ExportBytes(const std::filesystem::path& target, std::string_view bytes);

// The sweep as CSV: the text goes straight into the temporary, piece by
// piece, so a sweep of any length needs no copy of the whole text.
analysis::ExportResult ExportSweepCsv(const std::filesystem::path& target,
                                      const analysis::CsvSweep& sweep);

} // namespace storage
