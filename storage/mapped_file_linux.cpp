/*
 * Maps a whole regular file read-only with mmap and returns an object that owns the mapping.
 * MapFile takes the type and size from the open descriptor, maps the file, closes the descriptor
 * and leaves the unmapping to the object's destructor. An empty file is a success with a null data
 * pointer and size zero.
 */
#include "storage/mapped_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {
namespace {

class PosixMappedFile final : public MappedFile {
  public:
    PosixMappedFile(void* base, uint64_t size) : m_pBase(base), m_nSize(size) {}
    ~PosixMappedFile() override {
        if (m_nSize > 0)
            ::munmap(m_pBase, static_cast<std::size_t>(m_nSize));
    }
    const uint8_t* data() const override { return static_cast<const uint8_t*>(m_pBase); }
    uint64_t size() const override { return m_nSize; }

  private:
    void* m_pBase;
    uint64_t m_nSize;
};

} // namespace

std::unique_ptr<MappedFile> MapFile(const std::filesystem::path& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = S_ISREG(info.st_mode) ? std::strerror(errno) : "not a regular file";
        ::close(fd);
        return nullptr;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    void* base = nullptr;
    // mmap refuses a length of zero with EINVAL, so an empty file skips the call and keeps base
    // null; the destructor tests the size for the same reason.
    if (size > 0) {
        base = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            *error = std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
    }
    ::close(fd); // the mapping keeps the file
    return std::make_unique<PosixMappedFile>(base, size);
}

} // namespace storage
