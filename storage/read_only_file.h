#pragma once
// A file opened for reading at any offset. Recordings are read this way, only
// where they are looked at, and never mapped: a file that another program
// cuts short then reads short, where a mapping would end the process (SIGBUS)
// at the first look past the new end.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace storage {

class ReadOnlyFile {
  public:
    virtual ~ReadOnlyFile() = default;
    // Up to size bytes from offset into out: how many were read (fewer at
    // the end of the file), or -1 with *error set to the system's reason.
    virtual int64_t ReadAt(uint64_t offset, void* out, std::size_t size, std::string* error) = 0;
    // The file's size now, which may have changed since it was opened; -1
    // when the system cannot tell.
    virtual int64_t CurrentSize() = 0;
};

// Only regular files are opened: a pipe, a socket or a device is refused
// (kNotARegularFile) without waiting for the other end of a pipe. Null with
// *error set to the reason.
std::unique_ptr<ReadOnlyFile> OpenForReading(const std::filesystem::path& path, std::string* error);

} // namespace storage
