#pragma once
// The few file operations a recording needs, over the system's own calls:
// a new file beside the target, whole writes at an offset, a flush of the
// data to the disk, a cut back to a length, and the moment the new file takes
// the target's name. Each returns 0 or the system's error number; a short
// write counts as a failure (ENOSPC, EFBIG).
//
// The target follows the rules of every other file the program writes (see
// atomic_file.h): links followed where they point (as root only where the
// kernel's rule allows), only regular files replaced, the old file's mode and
// (where allowed) owner kept; and a file the user may not write is not
// replaced although the folder would allow it. Until PutInPlace() the old file
// is as it was, and a recording that never got there leaves no trace.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace storage {

class RecordingFile {
  public:
    // Removes the new file when it never took the target's place.
    virtual ~RecordingFile() = default;
    virtual int WriteAt(uint64_t offset, const void* data, std::size_t size) = 0;
    virtual int Sync() = 0;
    virtual int Truncate(uint64_t size) = 0;
    // Flushes the file and renames it over the target; later calls do
    // nothing. The old file is never emptied: whoever has it open keeps it.
    virtual int PutInPlace() = 0;
};

// A new file for a recording to path; null with *reason set ("No such file
// or directory", "it is not a regular file") when it cannot be made.
std::unique_ptr<RecordingFile> CreateRecordingFile(const std::filesystem::path& path,
                                                   std::string* reason);

// The system's words for an error number: "No space left on device".
std::string SystemErrorText(int errorNumber);

// A write past the file-size limit fails with an error (EFBIG) instead of
// ending the process, so every writer fails as on a full disk. The program
// calls it at its start; a recording calls it too.
void IgnoreFileSizeSignal();

} // namespace storage
