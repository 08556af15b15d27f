/*
 * Maps a whole file read-only through a Win32 mapping object and a view of it. MapFile closes both
 * handles before it returns; the view alone stays, owned by the returned object, whose destructor
 * unmaps it. An empty file is a success with a null base and size zero.
 */
#include "storage/mapped_file.h"

#include <windows.h>

namespace storage {
namespace {

class WinMappedFile final : public MappedFile {
  public:
    WinMappedFile(const void* base, uint64_t size) : m_pBase(base), m_nSize(size) {}
    ~WinMappedFile() override {
        if (m_pBase)
            ::UnmapViewOfFile(m_pBase);
    }
    const uint8_t* data() const override { return static_cast<const uint8_t*>(m_pBase); }
    uint64_t size() const override { return m_nSize; }

  private:
    const void* m_pBase;
    uint64_t m_nSize;
};

std::string LastErrorText() {
    char text[256] = "error";
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     ::GetLastError(), 0, text, sizeof text, nullptr);
    return text;
}

} // namespace

std::unique_ptr<MappedFile> MapFile(const std::filesystem::path& path, std::string* error) {
    // Without FILE_SHARE_WRITE the open would fail while another handle still has the file open
    // for writing.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = LastErrorText();
        return nullptr;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        *error = LastErrorText();
        ::CloseHandle(file);
        return nullptr;
    }
    const void* base = nullptr;
    // CreateFileMappingW fails on a file of zero length, so an empty one never reaches it.
    if (size.QuadPart > 0) {
        HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping)
            base = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        // The text is taken before the CloseHandle calls, which could replace the thread's last
        // error.
        if (!base)
            *error = LastErrorText();
        // The view keeps the mapping object alive, so its handle is not needed any longer.
        if (mapping)
            ::CloseHandle(mapping);
    }
    ::CloseHandle(file);
    if (size.QuadPart > 0 && !base)
        return nullptr;
    return std::make_unique<WinMappedFile>(base, static_cast<uint64_t>(size.QuadPart));
}

} // namespace storage
