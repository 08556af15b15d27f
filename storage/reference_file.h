#pragma once
// Reference traces in files. A saved reference is the sweep's CSV
// ("Time (s),Voltage (V)", a "# ..." comment line allowed above it), so a
// sweep exported with File > Export Sweep loads as a reference too; so does
// one of our WAV recordings (its first samples, up to a sweep's maximum).

#include "acquisition/reference_trace.h"
#include "analysis/sweep_csv.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace storage {

// The most samples a reference keeps: a sweep's maximum.
inline constexpr std::size_t kMaxReferenceSamples = 1'000'000;

// The reference as CSV text.
std::string ReferenceCsv(const ReferenceTrace& reference);
// The reference read back from CSV text; nullopt with *error saying why.
std::optional<ReferenceTrace> ParseReferenceCsv(std::string_view text, std::string* error);

analysis::ExportResult SaveReferenceFile(const std::filesystem::path& file,
                                         const ReferenceTrace& reference);
// A WAV recording (by its RIFF/RF64 header) or a CSV; nullopt with *error
// naming the file and the reason.
std::optional<ReferenceTrace> LoadReferenceFile(const std::filesystem::path& file,
                                                std::string* error);

} // namespace storage
