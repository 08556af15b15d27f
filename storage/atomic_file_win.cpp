/*
 * Builds the new content in a temporary that is closed between calls: Open creates it empty, each
 * Write reopens it to append, and Commit renames it over the target. The temporary's path, not a
 * descriptor, is the state that links these steps.
 */
#include "storage/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

// Windows has neither O_NOFOLLOW nor a folder flush; the temporary is still
// created exclusively beside the target and renamed over it.
namespace storage {

bool AtomicFile::Open() {
    m_resolved = m_target;
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = m_resolved;
        candidate += "." + std::to_string(device()) + ".tmp";
        // The x mode makes fopen fail when the name is taken; EEXIST then draws another number, up
        // to 100 times.
        if (std::FILE* file = std::fopen(candidate.string().c_str(), "wbx")) {
            std::fclose(file);
            m_temporary = std::move(candidate);
            // Zero only marks the file as open; no descriptor is held, so Discard resets it
            // without closing anything.
            m_fd = 0;
            return true;
        }
        if (errno != EEXIST)
            return Fail(errno);
    }
    return Fail(EEXIST);
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (m_bFailed)
        return false;
    if (WritesCancelled())
        return Fail(ECANCELED);
    std::FILE* file = std::fopen(m_temporary.string().c_str(), "ab");
    if (!file)
        return Fail(errno);
    const bool ok = std::fwrite(data, 1, size, file) == size;
    const int error = errno;
    // Closing pushes out buffered bytes, so a write error may first show here; both results must
    // be good.
    const bool closed = std::fclose(file) == 0;
    return ok && closed ? true : Fail(error ? error : EIO);
}

bool AtomicFile::Commit() {
    if (m_bFailed || m_temporary.empty()) {
        Discard();
        return m_bFailed ? false : Fail(EBADF);
    }
    if (WritesCancelled()) {
        Fail(ECANCELED);
        Discard();
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(m_temporary, m_resolved, ec);
    if (ec) {
        // The text comes from the error_code itself, since its value need not be an errno number
        // that strerror understands.
        m_error = ec.message();
        m_bFailed = true;
        Discard();
        return false;
    }
    m_temporary.clear();
    m_fd = -1;
    return true;
}

void AtomicFile::Discard() {
    m_fd = -1;
    if (!m_temporary.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_temporary, ec);
        m_temporary.clear();
    }
}

} // namespace storage
