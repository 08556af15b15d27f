#include "storage/read_only_file.h"

#include "storage/file_rules.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {
namespace {

class PosixReadOnlyFile final : public ReadOnlyFile {
  public:
    explicit PosixReadOnlyFile(int fd) : m_fd(fd) {}
    ~PosixReadOnlyFile() override { ::close(m_fd); }
    PosixReadOnlyFile(const PosixReadOnlyFile&) = delete;
    PosixReadOnlyFile& operator=(const PosixReadOnlyFile&) = delete;

    int64_t ReadAt(uint64_t offset, void* out, std::size_t size, std::string* error) override {
        auto* bytes = static_cast<char*>(out);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got =
                ::pread(m_fd, bytes + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                *error = std::strerror(errno);
                return -1;
            }
            if (got == 0)
                break; // the end of the file
            done += static_cast<std::size_t>(got);
        }
        return static_cast<int64_t>(done);
    }
    int64_t CurrentSize() override {
        struct stat info {};
        return ::fstat(m_fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    }

  private:
    int m_fd;
};

} // namespace

std::unique_ptr<ReadOnlyFile> OpenForReading(const std::filesystem::path& path,
                                             std::string* error) {
    // Looked at before it is opened, so a device is never opened at all; and
    // opened without waiting, so a pipe that takes the file's place meanwhile
    // is refused below instead of waiting for a writer.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : kNotARegularFile;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = S_ISREG(info.st_mode) ? std::strerror(errno) : kNotARegularFile;
        ::close(fd);
        return nullptr;
    }
    // Reads of a regular file wait for the disk as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixReadOnlyFile>(fd);
}

} // namespace storage
