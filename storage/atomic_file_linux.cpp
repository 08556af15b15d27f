/*
 * Carries new content to the target through an open descriptor on a temporary. Open fills the
 * folder, temporary name and descriptor that Write and Commit depend on, and every path out of
 * Commit ends in Discard. Once a step has failed, Write and Commit refuse to go on, so callers may
 * chain the steps and read the first reason at the end.
 */
#include "storage/atomic_file.h"

#include "storage/file_replacement.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace storage {

bool AtomicFile::Open() {
    ReplacementTarget target;
    std::string reason;
    if (!FindReplacementTarget(m_target, &target, &reason))
        return Fail(std::move(reason));
    m_resolved = target.path;
    std::string temporaryName;
    FileDescriptor fd =
        CreateTemporaryBeside(target.folder.Get(), target.name,
                              target.exists ? &target.existing : nullptr, &temporaryName, &reason);
    if (!fd.Valid())
        return Fail(std::move(reason));
    m_temporary = m_resolved.parent_path() / temporaryName;
    // Release hands both descriptors to the members, which Discard closes; on the earlier returns
    // the locals close them instead.
    m_folder = target.folder.Release();
    m_fd = fd.Release();
    return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (m_bFailed)
        return false;
    if (m_fd < 0)
        return Fail(EBADF);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (WritesCancelled())
            return Fail(ECANCELED);
        // Past a file-size limit (SIGXFSZ ignored) this is EFBIG: an
        // ordinary failure that keeps the old file.
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        // A write may take only part of the data: if 4096 of 10000 bytes are accepted, the next
        // round offers the remaining 5904.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (m_bFailed || m_fd < 0) {
        if (!m_bFailed)
            Fail(EBADF);
        Discard();
        return false;
    }
    // The member gives up the descriptor before the close, so Discard cannot close the same number
    // a second time.
    const int fd = std::exchange(m_fd, -1);
    const bool synced = ::fsync(fd) == 0;
    // Saved now because close may overwrite errno before the flush error is reported.
    const int syncError = errno;
    if (::close(fd) != 0 && synced) {
        Fail(errno);
        Discard();
        return false;
    }
    if (!synced) {
        Fail(syncError);
        Discard();
        return false;
    }
    // The last moment a stop can still keep the old file.
    if (WritesCancelled()) {
        Fail(ECANCELED);
        Discard();
        return false;
    }
    if (const int error =
            RenameOver(m_folder, m_temporary.filename().string(), m_resolved.filename().string());
        error != 0) {
        Fail(error);
        Discard();
        return false;
    }
    // The temporary's name no longer exists after the rename; with it cleared, Discard only closes
    // the folder.
    m_temporary.clear();
    const int folderError = SyncFolder(m_folder);
    Discard();
    return folderError == 0 ? true : Fail(folderError);
}

void AtomicFile::Discard() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (m_folder >= 0) {
        if (!m_temporary.empty())
            RemoveTemporary(m_folder, m_temporary.filename().string());
        ::close(std::exchange(m_folder, -1));
    }
    m_temporary.clear();
}

} // namespace storage
