/*
 * Packs a sweep into a sigrok session, a ZIP archive with a version, metadata and the voltages in
 * numbered chunks. BuildSigrokSession() makes the archive in memory with libzip, closes it, which
 * is when its bytes are produced, and reads them back from the buffer. ExportSigrokSession()
 * writes the finished bytes to the target, so a failed build leaves the target untouched. The
 * order of the steps follows libzip's ownership rules: what a successful call takes over must not
 * be freed here again.
 */
#include "storage/sigrok_session.h"

#include "analysis/measurements.h"
#include "storage/atomic_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <zip.h>

namespace storage {
namespace {

struct ArchiveCloser {
    // Frees the archive without writing it, which is right for the early returns that give up
    // half-way.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// Adds a member whose bytes libzip copies at once, so the caller's buffer
// may go right after.
bool AddMember(zip_t* archive, const std::string& name, const void* data, std::size_t size) {
    // malloc(0) may return null, which would look like a lack of memory, so an empty member still
    // asks for one byte.
    void* copy = std::malloc(size ? size : 1);
    if (!copy)
        return false;
    if (size)
        std::memcpy(copy, data, size);
    // The copy is ours until the source exists, and the source is ours until the archive accepts
    // it. That is why the two failures below free different things.
    zip_source_t* source = zip_source_buffer(archive, copy, size, 1); // libzip frees it
    if (!source) {
        std::free(copy);
        return false;
    }
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

// Low byte first whatever the machine's own order: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
void AppendFloatLe(std::vector<unsigned char>& out, float value) {
    auto bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(bits & 0xFF));
        bits >>= 8;
    }
}

std::string LibzipError(zip_error_t* error) {
    return zip_error_strerror(error);
}

} // namespace

uint64_t SessionSampleRate(double samplePeriodUs) {
    // The negated comparison catches NaN as well as zero and negative periods.
    if (!(samplePeriodUs > 0.0) || !std::isfinite(samplePeriodUs))
        return 1;
    // The rate is a whole number of at least 1: a period of 3 us gives 333333 Hz, and one of 3
    // seconds rounds to 0 and becomes 1.
    const double hertz = std::round(1e6 / samplePeriodUs);
    return hertz < 1.0 ? 1 : static_cast<uint64_t>(hertz);
}

// The one analog channel declared here is the one whose data is in the "analog-1-1-" members, so
// the two have to change together.
std::string SessionMetadata(uint64_t sampleRate) {
    return "[global]\n"
           "sigrok version=0.5.2\n"
           "\n"
           "[device 1]\n"
           "samplerate=" +
           std::to_string(sampleRate) +
           " Hz\n"
           "total probes=0\n"
           "total analog=1\n"
           "analog1=" +
           std::string(kSessionChannelName) + "\n";
}

std::optional<std::string> BuildSigrokSession(const SessionSweep& sweep, std::string& why) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        why = LibzipError(&error);
        zip_error_fini(&error);
        return std::nullopt;
    }
    // On success the archive takes over the buffer; on failure the buffer is still ours and is
    // freed below.
    Archive archive(zip_open_from_source(buffer, ZIP_TRUNCATE, &error));
    if (!archive) {
        why = LibzipError(&error);
        zip_error_fini(&error);
        zip_source_free(buffer);
        return std::nullopt;
    }
    zip_error_fini(&error);
    // The archive holds the buffer; one more reference keeps it ours after
    // the archive is closed (or discarded).
    zip_source_keep(buffer);
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buffer, zip_source_free);

    const std::string version = "2";
    const std::string metadata = SessionMetadata(SessionSampleRate(sweep.samplePeriodUs));
    bool added = AddMember(archive.get(), "version", version.data(), version.size()) &&
                 AddMember(archive.get(), "metadata", metadata.data(), metadata.size());
    std::vector<unsigned char> chunk;
    // Chunks count from 1, and the last may be shorter. An empty sweep gets no data member, and
    // the first failed one ends the loop.
    for (std::size_t start = 0, n = 1; added && start < sweep.codes.size();
         start += kSessionChunkSamples, ++n) {
        const std::size_t end = std::min(sweep.codes.size(), start + kSessionChunkSamples);
        chunk.clear();
        chunk.reserve((end - start) * 4);
        for (std::size_t i = start; i < end; ++i)
            AppendFloatLe(chunk, static_cast<float>(
                                     analysis::CodeToVolts(sweep.codes[i], sweep.inputCorrection)));
        added = AddMember(archive.get(), std::string("analog-1-1-").append(std::to_string(n)),
                          chunk.data(), chunk.size());
    }
    if (!added) {
        // Copied into why before the return discards the archive that holds the message.
        why = zip_strerror(archive.get());
        return std::nullopt;
    }
    // A failed close leaves the archive open, so its owner still has to discard it; only a
    // successful one may be followed by the release.
    if (zip_close(archive.get()) < 0) {
        why = zip_strerror(archive.get());
        return std::nullopt;
    }
    archive.release(); // closed: freed by zip_close

    zip_stat_t stat;
    // Asked only after the close, when the size is that of the finished archive.
    if (zip_source_stat(buffer, &stat) < 0 || zip_source_open(buffer) < 0) {
        why = zip_error_strerror(zip_source_error(buffer));
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    // A short read counts as a failure, since part of an archive would not open.
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        why = "the archive could not be read back from memory";
        return std::nullopt;
    }
    return bytes;
}

SessionResult ExportSigrokSession(const std::filesystem::path& target, const SessionSweep& sweep) {
    // Adds the full stop itself, so a reason comes without one: Could not write "a.sr": No space
    // left on device.
    const auto failure = [&](const std::string& reason) {
        return SessionResult{false, std::string("Could not write \"")
                                        .append(target.string())
                                        .append("\": ")
                                        .append(reason)
                                        .append(".")};
    };
    std::string why;
    const std::optional<std::string> bytes = BuildSigrokSession(sweep, why);
    if (!bytes)
        return failure(why);
    if (!WriteFileAtomically(target, *bytes, &why))
        return failure(why);
    return {true, {}};
}

} // namespace storage
