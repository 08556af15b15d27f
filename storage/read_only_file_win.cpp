/*
 * Reads a disk file at any offset through the Windows file calls. OpenForReading() turns away
 * whatever is not a disk file and passes the open handle to a WinReadOnlyFile, which owns it from
 * then on. Each read carries its own offset, so one read does not depend on where the last one
 * ended.
 */
#include "storage/read_only_file.h"

#include "storage/file_rules.h"

#include <windows.h>

namespace storage {
namespace {

// Call it straight after the failed call: another system call in between could replace the
// thread's last error.
std::string LastErrorText() {
    char text[256] = "error";
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     ::GetLastError(), 0, text, sizeof text, nullptr);
    return text;
}

class WinReadOnlyFile final : public ReadOnlyFile {
  public:
    explicit WinReadOnlyFile(HANDLE file) : m_file(file) {}
    ~WinReadOnlyFile() override { ::CloseHandle(m_file); }
    WinReadOnlyFile(const WinReadOnlyFile&) = delete;
    WinReadOnlyFile& operator=(const WinReadOnlyFile&) = delete;

    int64_t ReadAt(uint64_t offset, void* out, std::size_t size, std::string* error) override {
        auto* bytes = static_cast<char*>(out);
        std::size_t done = 0;
        while (done < size) {
            // The offset goes in as two 32-bit halves: position 0x100000005 becomes Offset 5 and
            // OffsetHigh 1.
            OVERLAPPED at{};
            const uint64_t position = offset + done;
            at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
            at.OffsetHigh = static_cast<DWORD>(position >> 32);
            // ReadFile() takes a 32-bit length, so a 3 GiB read is made in three pieces of 1 GiB.
            const DWORD piece =
                static_cast<DWORD>(size - done > (1u << 30) ? (1u << 30) : size - done);
            DWORD got = 0;
            if (!::ReadFile(m_file, bytes + done, piece, &got, &at)) {
                // With an explicit offset, a read that starts at or past the end fails with this
                // error; here that is a short read, not a failure.
                if (::GetLastError() == ERROR_HANDLE_EOF)
                    break;
                *error = LastErrorText();
                return -1;
            }
            if (got == 0)
                break;
            done += got;
        }
        return static_cast<int64_t>(done);
    }
    int64_t CurrentSize() override {
        LARGE_INTEGER size{};
        return ::GetFileSizeEx(m_file, &size) ? static_cast<int64_t>(size.QuadPart) : -1;
    }

  private:
    HANDLE m_file;
};

} // namespace

std::unique_ptr<ReadOnlyFile> OpenForReading(const std::filesystem::path& path,
                                             std::string* error) {
    // All three share flags let other programs go on writing, renaming or deleting the file while
    // it is open here.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = LastErrorText();
        return nullptr;
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        *error = kNotARegularFile;
        ::CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<WinReadOnlyFile>(file);
}

} // namespace storage
