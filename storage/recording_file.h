#pragma once
// The few file operations a recording needs, over the system's own calls:
// a file created (or emptied) for writing, whole writes at an offset, a flush
// of the data to the disk, and a cut back to a length. Each returns 0 or the
// system's error number; a short write counts as a failure (ENOSPC, EFBIG).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace storage {

class RecordingFile {
  public:
    virtual ~RecordingFile() = default;
    virtual int WriteAt(uint64_t offset, const void* data, std::size_t size) = 0;
    virtual int Sync() = 0;
    virtual int Truncate(uint64_t size) = 0;
};

// Opens path for a new recording; null with *errorNumber set when it cannot.
std::unique_ptr<RecordingFile> CreateRecordingFile(const std::filesystem::path& path,
                                                   int* errorNumber);

// The system's words for an error number: "No space left on device".
std::string SystemErrorText(int errorNumber);

// A write past the file-size limit fails with an error instead of ending the
// process, so the recording can stop cleanly.
void IgnoreFileSizeSignal();

} // namespace storage
