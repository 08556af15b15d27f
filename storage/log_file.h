#pragma once
// A file that grows by whole rows: each Append goes to the system at once
// (a crash or SIGKILL keeps every row appended), Sync puts it on the disk.
// Unlike the other files the program writes, it is written in place, not
// through a temporary: a log that a crash ends must still be there.
// Each call returns 0 or the system's error number; a short write counts as
// a failure (ENOSPC, EFBIG), and the part of it written is taken back, so
// the file holds whole appends only.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace storage {

class LogFile {
  public:
    virtual ~LogFile() = default;
    virtual int Append(std::string_view bytes) = 0;
    virtual int Sync() = 0;
};

// Creates path anew (an old file of that name is emptied); null with
// *reason set when it cannot.
std::unique_ptr<LogFile> CreateLogFile(const std::filesystem::path& path, std::string* reason);

} // namespace storage
