/*
 * Runs a user's export through the atomic writer and turns the outcome into a result: success with
 * no text, or failure with a message naming the file and the reason.
 */
#include "storage/export_file.h"

#include "storage/atomic_file.h"

namespace storage {

std::string CouldNotWrite(const std::filesystem::path& file, std::string_view reason) {
    std::string text = "Could not write \"";
    text += file.string();
    text += "\": ";
    text += reason;
    text += '.';
    return text;
}

analysis::ExportResult ExportBytes(const std::filesystem::path& target, std::string_view bytes) {
    std::string reason;
    if (WriteFileAtomically(target, bytes, &reason))
        return {true, {}};
    return {false, CouldNotWrite(target, reason)};
}

analysis::ExportResult ExportSweepCsv(const std::filesystem::path& target,
                                      const analysis::CsvSweep& sweep) {
    AtomicFile file(target);
    // The chain stops at the first false, so Commit never runs after a failed piece, and the
    // destructor then removes the temporary.
    const bool ok = file.Open() &&
                    analysis::WriteSweepCsv(
                        [&file](std::string_view piece) { return file.Write(piece); }, sweep) &&
                    file.Commit();
    if (ok)
        return {true, {}};
    return {false, CouldNotWrite(target, file.Error())};
}

} // namespace storage
