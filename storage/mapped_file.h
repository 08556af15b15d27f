#pragma once
// A file mapped into memory read-only: recordings larger than memory are read
// page by page as they are looked at, never copied in whole.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace storage {

class MappedFile {
  public:
    virtual ~MappedFile() = default;
    virtual const uint8_t* data() const = 0;
    virtual uint64_t size() const = 0;
};

// Null with *error set to the system's reason when the file cannot be mapped.
std::unique_ptr<MappedFile> MapFile(const std::filesystem::path& path, std::string* error);

} // namespace storage
