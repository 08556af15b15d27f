#include "storage/log_file.h"

#include "storage/recording_file.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace storage {
namespace {

class PosixLogFile final : public LogFile {
  public:
    explicit PosixLogFile(int fd) : m_fd(fd) {}
    ~PosixLogFile() override { ::close(m_fd); }

    int Append(std::string_view bytes) override {
        const std::size_t size = bytes.size();
        while (!bytes.empty()) {
            const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : ENOSPC;
                // Whole rows or none: a part written is taken back. Where even
                // that fails the write's own error is still the one to tell (a
                // named result: glibc's fortified ftruncate may not be ignored).
                if (bytes.size() != size) {
                    const int takenBack = ::ftruncate(m_fd, static_cast<off_t>(m_nSize));
                    static_cast<void>(takenBack);
                }
                return error;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        m_nSize += size;
        return 0;
    }
    int Sync() override { return ::fsync(m_fd) == 0 ? 0 : errno; }

  private:
    int m_fd;
    uint64_t m_nSize = 0; // what the whole appends wrote
};

} // namespace

std::unique_ptr<LogFile> CreateLogFile(const std::filesystem::path& path, std::string* reason) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (reason)
            *reason = SystemErrorText(errno);
        return nullptr;
    }
    return std::make_unique<PosixLogFile>(fd);
}

} // namespace storage
