#pragma once
// Every file the program writes goes through here: the data goes to a fresh
// temporary beside the target (created exclusively, never through a link, under
// a name nobody can guess), is flushed to the disk, and only then renamed over
// the target, after which the folder itself is flushed. A reader therefore sees
// the old file or the new one, never a mix, and a failure at any point leaves
// the old file untouched and no temporary behind.
//
// An existing target keeps its permission bits and, where the system lets us
// (as root), its owner and group; a target that is a symbolic link is
// replaced where the link points, so the link stays a link (as root, only a
// link that the kernel's protected_symlinks rule would follow). A replaced
// file is a new file: other hard links to the old one keep the old content.
// Only regular files are replaced: a pipe, socket or device is refused.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace storage {

class AtomicFile {
  public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary. False with Error() set when it cannot.
    bool Open();
    // Appends to the temporary; the first failure sticks.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Flushes the temporary and puts it in the target's place.
    bool Commit();
    // Removes the temporary; the target stays as it was. Also done by the
    // destructor when nothing was committed.
    void Discard();

    // For writers that open a path themselves (a printer, an image writer):
    // they write to this path between Open() and Commit().
    const std::filesystem::path& TemporaryPath() const { return m_temporary; }
    // Where the data lands: the target, or what its chain of links names.
    const std::filesystem::path& ResolvedTarget() const { return m_resolved; }
    // The operating system's reason for the first failure ("No space left on
    // device"), without the path.
    const std::string& Error() const { return m_error; }

  private:
    bool Fail(int errorNumber);
    bool Fail(std::string reason);

    std::filesystem::path m_target;
    std::filesystem::path m_resolved;
    std::filesystem::path m_temporary;
    std::string m_error;
    int m_fd = -1;
    // The folder the target is in, held open from the moment it was checked
    // (where the system has folder descriptors).
    int m_folder = -1;
    bool m_bFailed = false;
};

// The whole of bytes as the new content of target. On failure, returns false
// and puts the reason in *error (when given).
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::string* error = nullptr);

// For a run that is told to stop (a termination signal): every write under way
// or still to come fails with "Operation canceled" at its next step, so its
// temporary goes and its target stays as it was. Safe to call from a signal
// handler: it only sets a flag.
void CancelAllWrites() noexcept;
bool WritesCancelled() noexcept;
// Lets writes succeed again (for tests that cancel).
void AllowWritesAgain() noexcept;

} // namespace storage
