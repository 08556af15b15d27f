#pragma once
// How a file is replaced on a POSIX system, shared by the atomic writer and
// the recording (only the *_linux.cpp files include this): the target is found
// through its folders and links one step at a time, each folder held open, so
// that what was checked is what is written; the new content goes to a fresh
// temporary beside it that takes the old file's mode and, where the system
// lets us, its owner and group; a rename puts it in the old file's place.
// The old file is never emptied or written: whoever has it open or mapped
// keeps its content, and so do its other hard links.

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace storage {

// A descriptor that closes itself.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release();
    // 0 or the error number of close(2).
    int Close();

  private:
    int m_fd = -1;
};

// The place a new file will take: its folder (held open) and its name there.
struct ReplacementTarget {
    FileDescriptor folder;
    std::string name;
    std::filesystem::path path; // folder and name as a path, links resolved
    bool exists = false;
    struct stat existing {};
};

// Where writing target lands. Links are followed (as root only where
// LinkMayBeFollowed allows); an existing target must be a regular file.
// False with *reason set when it cannot be written there.
bool FindReplacementTarget(const std::filesystem::path& target, ReplacementTarget* out,
                           std::string* reason);

// A new file beside the target (its folder and name), created exclusively
// under a name nobody can guess, with the old file's mode and (where allowed)
// owner and group when there is an old file. The descriptor, or an invalid
// one with *reason set; *temporaryName is its name in the folder.
FileDescriptor CreateTemporaryBeside(int folder, const std::string& name,
                                     const struct stat* existing, std::string* temporaryName,
                                     std::string* reason);

// Renames the temporary over the name. 0 or the error number.
int RenameOver(int folder, const std::string& temporaryName, const std::string& name);
// Flushes the folder after a rename: 0, or the error number where it could be
// flushed and was not.
int SyncFolder(int folder);

// Removes a temporary that is not wanted.
void RemoveTemporary(int folder, const std::string& temporaryName);

} // namespace storage
