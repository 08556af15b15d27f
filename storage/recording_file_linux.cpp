#include "storage/recording_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {
namespace {

class PosixRecordingFile final : public RecordingFile {
  public:
    explicit PosixRecordingFile(int fd) : m_fd(fd) {}
    ~PosixRecordingFile() override { ::close(m_fd); }

    int WriteAt(uint64_t offset, const void* data, std::size_t size) override {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t written = ::pwrite(m_fd, bytes, size, static_cast<off_t>(offset));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (written == 0)
                return ENOSPC;
            bytes += written;
            size -= static_cast<std::size_t>(written);
            offset += static_cast<uint64_t>(written);
        }
        return 0;
    }
    int Sync() override { return ::fdatasync(m_fd) == 0 ? 0 : errno; }
    int Truncate(uint64_t size) override {
        return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
    }

  private:
    int m_fd;
};

} // namespace

std::unique_ptr<RecordingFile> CreateRecordingFile(const std::filesystem::path& path,
                                                   int* errorNumber) {
    // A recording is a new file. An older one of the name (or the one a link
    // names) is unlinked rather than emptied: whoever has it open or mapped,
    // such as a window showing it, keeps the old content instead of finding
    // its pages cut away under it.
    // A file the user may not write stays protected (a folder's write right
    // alone would let the unlink through), and where the folder refuses the
    // unlink the file is emptied as before.
    std::filesystem::path target = path;
    struct stat old {};
    bool replacing = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacing) {
        std::error_code ec;
        target = std::filesystem::canonical(path, ec);
        if (ec) {
            *errorNumber = ec.value();
            return nullptr;
        }
        replacing = ::access(target.c_str(), W_OK) == 0 && ::unlink(target.c_str()) == 0;
    }
    const int fd = ::open(target.c_str(),
                          O_WRONLY | O_CREAT | (replacing ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
    if (fd < 0) {
        *errorNumber = errno;
        return nullptr;
    }
    if (replacing)
        ::fchmod(fd, old.st_mode & 07777); // as the old file was
    *errorNumber = 0;
    return std::make_unique<PosixRecordingFile>(fd);
}

std::string SystemErrorText(int errorNumber) {
    return std::strerror(errorNumber);
}

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace storage
