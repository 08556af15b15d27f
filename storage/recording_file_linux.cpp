/*
 * Writes a recording into a temporary file beside its target and gives it the target's name only
 * at PutInPlace(). CreateRecordingFile() finds the target, checks that the user may write it and
 * makes the temporary. The object then keeps the folder, the descriptor and the temporary name
 * together, since the rename and the cleanup both work relative to the folder. Writes, flushes and
 * cuts use the same descriptor before and after the rename.
 */
#include "storage/recording_file.h"

#include "storage/file_replacement.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace storage {
namespace {

class PosixRecordingFile final : public RecordingFile {
  public:
    PosixRecordingFile(ReplacementTarget target, FileDescriptor fd, std::string temporaryName)
        : m_target(std::move(target)), m_fd(std::move(fd)),
          m_temporaryName(std::move(temporaryName)) {}
    // The body runs before the members are destroyed, so the folder's descriptor is still open for
    // the removal.
    ~PosixRecordingFile() override {
        if (!m_bInPlace)
            RemoveTemporary(m_target.folder.Get(), m_temporaryName);
    }

    // pwrite() may take only part of the data. If 60 of 100 bytes at offset 44 are written, the
    // next turn writes the other 40 at offset 104. After an error, the pieces already written stay
    // in the file.
    int WriteAt(uint64_t offset, const void* data, std::size_t size) override {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t written = ::pwrite(m_fd.Get(), bytes, size, static_cast<off_t>(offset));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            // Without this a write that makes no progress would repeat forever.
            if (written == 0)
                return ENOSPC;
            bytes += written;
            size -= static_cast<std::size_t>(written);
            offset += static_cast<uint64_t>(written);
        }
        return 0;
    }
    // fdatasync() also flushes a changed file size, which is needed to read the data back, but may
    // leave out the file times.
    int Sync() override { return ::fdatasync(m_fd.Get()) == 0 ? 0 : errno; }
    int Truncate(uint64_t size) override {
        return ::ftruncate(m_fd.Get(), static_cast<off_t>(size)) == 0 ? 0 : errno;
    }
    int PutInPlace() override {
        if (m_bInPlace)
            return 0;
        // Flushed before the rename, so that a crash just after it does not leave the target's
        // name on data that never reached the disk.
        if (::fsync(m_fd.Get()) != 0)
            return errno;
        if (const int error = RenameOver(m_target.folder.Get(), m_temporaryName, m_target.name))
            return error;
        // Set only once the rename has succeeded: after a failure a later call tries again, and
        // the destructor still removes the temporary.
        m_bInPlace = true;
        // The recording goes on whether or not the folder could be flushed
        // now; the header updates flush its data as before.
        (void)SyncFolder(m_target.folder.Get());
        return 0;
    }

  private:
    ReplacementTarget m_target;
    FileDescriptor m_fd;
    std::string m_temporaryName;
    bool m_bInPlace = false;
};

} // namespace

std::unique_ptr<RecordingFile> CreateRecordingFile(const std::filesystem::path& path,
                                                   std::string* reason) {
    ReplacementTarget target;
    if (!FindReplacementTarget(path, &target, reason))
        return nullptr;
    // A file the user may not write stays protected: the folder's write
    // right alone would let the rename replace it.
    if (target.exists &&
        ::faccessat(target.folder.Get(), target.name.c_str(), W_OK, AT_EACCESS) != 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    std::string temporaryName;
    FileDescriptor fd =
        CreateTemporaryBeside(target.folder.Get(), target.name,
                              target.exists ? &target.existing : nullptr, &temporaryName, reason);
    if (!fd.Valid())
        return nullptr;
    return std::make_unique<PosixRecordingFile>(std::move(target), std::move(fd),
                                                std::move(temporaryName));
}

std::string SystemErrorText(int errorNumber) {
    return std::strerror(errorNumber);
}

void IgnoreFileSizeSignal() {
    // This holds for the whole process, not just for the calling thread.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace storage
