/*
 * Writes a log through a C stdio stream: each Append flushes the stream, so the bytes leave the
 * process's buffer, and only Sync asks for them to reach the disk. The object owns the stream and
 * closes it when destroyed.
 */
#include "storage/log_file.h"

#include "storage/recording_file.h"

#include <cerrno>
#include <cstdio>
#include <io.h>

namespace storage {
namespace {

class StdioLogFile final : public LogFile {
  public:
    explicit StdioLogFile(std::FILE* file) : m_file(file) {}
    ~StdioLogFile() override { std::fclose(m_file); }

    int Append(std::string_view bytes) override {
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size() ||
            std::fflush(m_file) != 0)
            return errno ? errno : ENOSPC;
        return 0;
    }
    // _commit works on the descriptor beneath the stream, so it covers only what Append has
    // flushed.
    int Sync() override { return _commit(_fileno(m_file)) == 0 ? 0 : errno; }

  private:
    std::FILE* m_file;
};

} // namespace

std::unique_ptr<LogFile> CreateLogFile(const std::filesystem::path& path, std::string* reason) {
    // Binary mode keeps each "\n" one byte; text mode would write "\r\n".
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) {
        if (reason)
            *reason = SystemErrorText(errno);
        return nullptr;
    }
    return std::make_unique<StdioLogFile>(file);
}

} // namespace storage
