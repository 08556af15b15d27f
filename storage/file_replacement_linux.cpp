#include "storage/file_replacement.h"

#include "storage/file_rules.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <utility>
#include <vector>

namespace storage {
namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows in one path before it gives up.
constexpr int kMostLinks = 40;

FileDescriptor OpenFolderAt(int at, const char* name) {
    return FileDescriptor(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::deque<std::string> Components(const fs::path& path) {
    std::deque<std::string> parts;
    for (const fs::path& part : path.relative_path())
        parts.push_back(part.string());
    return parts;
}

// What a link in folder says, or nothing with errno set.
bool ReadLink(int folder, const std::string& name, std::string* text) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            text->assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Only root needs to apply the rule itself: anyone else can write no more
// through a link than without it.
bool MayFollow(int folder, const struct stat& link) {
    const uid_t follower = ::geteuid();
    if (follower != 0)
        return true;
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return false;
    return LinkMayBeFollowed(link.st_uid, info.st_uid, info.st_mode, follower);
}

std::string RandomSuffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string suffix(12, 'x');
    for (char& c : suffix)
        c = kAlphabet[device() % (sizeof kAlphabet - 1)];
    return suffix;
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

// The replaced file's owner and group where the system lets us give them (as
// root, or a group we belong to), then its mode (after the owner: a change of
// owner clears the set-id bits).
int TakeOverOwnerAndMode(int fd, const struct stat& old) {
    struct stat made {};
    if (::fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // The group alone, where only that is allowed; refused, the file is
        // still written (a named result: the fortified fchown may not be ignored).
        const int groupTaken = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        static_cast<void>(groupTaken);
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

int FileDescriptor::Release() {
    return std::exchange(m_fd, -1);
}

int FileDescriptor::Close() {
    if (m_fd < 0)
        return 0;
    return ::close(std::exchange(m_fd, -1)) == 0 ? 0 : errno;
}

bool FindReplacementTarget(const fs::path& target, ReplacementTarget* out, std::string* reason) {
    const auto refuse = [reason](std::string why) {
        *reason = std::move(why);
        return false;
    };
    const auto fail = [&refuse](int errorNumber) { return refuse(std::strerror(errorNumber)); };
    if (target.empty())
        return fail(ENOENT);
    FileDescriptor folder = OpenFolderAt(AT_FDCWD, target.is_absolute() ? "/" : ".");
    fs::path folderPath = target.is_absolute() ? fs::path("/") : fs::path();
    if (!folder.Valid())
        return fail(errno);
    std::deque<std::string> pending = Components(target);
    for (int links = 0; !pending.empty();) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty();
        if (part.empty() || part == ".") {
            if (last)
                return fail(EISDIR);
            continue;
        }
        struct stat info {};
        const bool found = ::fstatat(folder.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!found && errno != ENOENT)
            return fail(errno);
        if (found && S_ISLNK(info.st_mode)) {
            if (++links > kMostLinks)
                return fail(ELOOP);
            if (!MayFollow(folder.Get(), info))
                return refuse(LinkRefusal((folderPath / part).string()));
            std::string text;
            if (!ReadLink(folder.Get(), part, &text))
                return fail(errno);
            const fs::path linkTarget(text);
            if (linkTarget.empty())
                return fail(ENOENT);
            std::deque<std::string> parts = Components(linkTarget);
            pending.insert(pending.begin(), parts.begin(), parts.end());
            if (linkTarget.is_absolute()) {
                folder = OpenFolderAt(AT_FDCWD, "/");
                folderPath = "/";
            }
            continue;
        }
        if (last) {
            if (found && S_ISDIR(info.st_mode))
                return fail(EISDIR);
            if (found && !S_ISREG(info.st_mode))
                return refuse(kNotARegularFile);
            out->folder = std::move(folder);
            out->name = part;
            out->path = folderPath / part;
            out->exists = found;
            out->existing = info;
            return true;
        }
        if (!found)
            return fail(ENOENT);
        // Held open without following a link: a folder that turned into a
        // link since it was looked at is refused, not followed unchecked.
        FileDescriptor next = OpenFolderAt(folder.Get(), part.c_str());
        if (!next.Valid())
            return fail(errno);
        folder = std::move(next);
        folderPath /= part;
    }
    return fail(ENOENT);
}

FileDescriptor CreateTemporaryBeside(int folder, const std::string& name,
                                     const struct stat* existing, std::string* temporaryName,
                                     std::string* reason) {
    const std::string stem = TemporaryStem(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = stem + RandomSuffix() + ".tmp";
        FileDescriptor fd(::openat(folder, candidate.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.Valid()) {
            if (errno == EEXIST)
                continue;
            *reason = std::strerror(errno);
            return {};
        }
        if (existing) {
            if (const int error = TakeOverOwnerAndMode(fd.Get(), *existing); error != 0) {
                RemoveTemporary(folder, candidate);
                *reason = std::strerror(error);
                return {};
            }
        }
        *temporaryName = std::move(candidate);
        return fd;
    }
    *reason = std::strerror(EEXIST);
    return {};
}

int RenameOver(int folder, const std::string& temporaryName, const std::string& name) {
    return ::renameat(folder, temporaryName.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
}

int SyncFolder(int folder) {
    // The folder is held for its path only; a flush needs it opened for
    // reading, which a folder that may be written but not read refuses. The
    // rename has happened all the same.
    FileDescriptor readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.Valid())
        return errno == EACCES || errno == EPERM ? 0 : errno;
    const int result = ::fsync(readable.Get()) == 0 ? 0 : errno;
    // Some file systems cannot flush a folder; the rename itself has happened.
    return result == EINVAL || result == EROFS ? 0 : result;
}

void RemoveTemporary(int folder, const std::string& temporaryName) {
    ::unlinkat(folder, temporaryName.c_str(), 0);
}

} // namespace storage
