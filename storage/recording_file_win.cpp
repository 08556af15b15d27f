/*
 * Writes a recording through the C runtime's descriptor calls, directly into the file under its
 * final name. CreateRecordingFile() opens the descriptor, and the CrtRecordingFile owns it until
 * its destructor closes it. Failures travel as errno values, which SystemErrorText() puts into
 * words.
 */
#include "storage/recording_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

namespace storage {
namespace {

class CrtRecordingFile final : public RecordingFile {
  public:
    explicit CrtRecordingFile(int fd) : m_fd(fd) {}
    ~CrtRecordingFile() override { ::_close(m_fd); }

    int WriteAt(uint64_t offset, const void* data, std::size_t size) override {
        // One seek serves the whole loop, because _write() moves the position on by what it wrote.
        // The position belongs to the descriptor, so two calls must not overlap.
        if (::_lseeki64(m_fd, static_cast<__int64>(offset), SEEK_SET) < 0)
            return errno;
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0) {
            // _write() returns an int, so a piece has to stay below 2 GiB: 2.5 GiB goes out as 1,
            // 1 and 0.5 GiB.
            const unsigned piece = static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size);
            const int written = ::_write(m_fd, bytes, piece);
            if (written < 0)
                return errno;
            if (written == 0)
                return ENOSPC;
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
        return 0;
    }
    int Sync() override { return ::_commit(m_fd) == 0 ? 0 : errno; }
    // _chsize_s() returns the error number itself, so errno is not consulted here.
    int Truncate(uint64_t size) override { return ::_chsize_s(m_fd, static_cast<__int64>(size)); }
    // Written in place from the start: Windows renames over an open file only
    // through calls this layer does not make.
    int PutInPlace() override { return 0; }

  private:
    int m_fd;
};

} // namespace

std::unique_ptr<RecordingFile> CreateRecordingFile(const std::filesystem::path& path,
                                                   std::string* reason) {
    int fd = -1;
    // _O_BINARY keeps each newline byte from becoming two bytes, which would shift all later
    // offsets. _SH_DENYWR lets other programs read the file meanwhile but not write it.
    const errno_t error =
        ::_wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                    _SH_DENYWR, _S_IREAD | _S_IWRITE);
    if (error != 0) {
        *reason = SystemErrorText(error);
        return nullptr;
    }
    return std::make_unique<CrtRecordingFile>(fd);
}

std::string SystemErrorText(int errorNumber) {
    char text[256];
    ::strerror_s(text, sizeof text, errorNumber);
    return text;
}

void IgnoreFileSizeSignal() {} // no such signal

} // namespace storage
