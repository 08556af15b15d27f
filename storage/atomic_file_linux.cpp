#include "storage/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace storage {
namespace {

// Follows a chain of symbolic links to the file they finally name (which may
// not exist yet), as editors do, so that saving over a link updates what it
// points to instead of replacing the link by a regular file.
std::filesystem::path ResolveLinks(std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(path, ec))
            return path;
        const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
        if (ec)
            return path;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

std::string RandomSuffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string suffix(12, 'x');
    for (char& c : suffix)
        c = kAlphabet[device() % (sizeof kAlphabet - 1)];
    return suffix;
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The temporary's name: ".<name>.<random>.tmp", with the name cut short
// (at a character's start) where the whole would pass the longest name a
// folder entry may have.
std::string TemporaryStem(const std::string& name) {
    constexpr std::size_t kLongestName = 255;
    constexpr std::size_t kAdded = 1 + 1 + 12 + 4; // '.', '.', the suffix, ".tmp"
    std::size_t keep = std::min(name.size(), kLongestName - kAdded);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    std::string stem;
    stem.reserve(keep + 2);
    stem.push_back('.');
    stem.append(name, 0, keep);
    stem.push_back('.');
    return stem;
}

int SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be written but not read cannot be flushed; the
    // rename has happened all the same.
    if (fd < 0)
        return errno == EACCES || errno == EPERM ? 0 : errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot flush a folder; the rename itself has happened.
    return result == EINVAL || result == EROFS ? 0 : result;
}

} // namespace

bool AtomicFile::Open() {
    m_resolved = ResolveLinks(m_target);
    // A device or a pipe cannot be replaced by a file: renaming over one would
    // put a regular file in its place (as root, even over /dev/null).
    struct stat target {};
    if (::stat(m_resolved.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return S_ISDIR(target.st_mode) ? Fail(EISDIR)
                                       : Fail(std::string("it is not a regular file"));
    const std::filesystem::path folder = FolderOf(m_resolved);
    const std::string stem = TemporaryStem(m_resolved.filename().string());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        name += RandomSuffix();
        name += ".tmp";
        std::filesystem::path candidate = folder / name;
        m_fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temporary = std::move(candidate);
            break;
        }
        if (errno != EEXIST)
            return Fail(errno);
    }
    if (m_fd < 0)
        return Fail(EEXIST);
    struct stat existing {};
    if (::stat(m_resolved.c_str(), &existing) == 0 && ::fchmod(m_fd, existing.st_mode & 07777) != 0)
        return Fail(errno);
    return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (m_bFailed)
        return false;
    if (m_fd < 0)
        return Fail(EBADF);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (WritesCancelled())
            return Fail(ECANCELED);
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (m_bFailed || m_fd < 0) {
        if (!m_bFailed)
            Fail(EBADF);
        Discard();
        return false;
    }
    const int fd = std::exchange(m_fd, -1);
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    if (::close(fd) != 0 && synced) {
        Fail(errno);
        Discard();
        return false;
    }
    if (!synced) {
        Fail(syncError);
        Discard();
        return false;
    }
    // The last moment a stop can still keep the old file.
    if (WritesCancelled()) {
        Fail(ECANCELED);
        Discard();
        return false;
    }
    if (::rename(m_temporary.c_str(), m_resolved.c_str()) != 0) {
        Fail(errno);
        Discard();
        return false;
    }
    m_temporary.clear();
    if (const int error = SyncFolder(FolderOf(m_resolved)); error != 0)
        return Fail(error);
    return true;
}

void AtomicFile::Discard() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

} // namespace storage
