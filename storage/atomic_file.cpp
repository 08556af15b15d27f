#include "storage/atomic_file.h"

#include <cstring>
#include <utility>

// What the writer is on every system; the temporary's creation, the writes,
// the flushes and the rename are each system's own.
namespace storage {

AtomicFile::AtomicFile(std::filesystem::path target) : m_target(std::move(target)) {}

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Fail(int errorNumber) {
    if (!m_bFailed)
        m_error = std::strerror(errorNumber);
    m_bFailed = true;
    return false;
}

bool AtomicFile::Fail(std::string reason) {
    if (!m_bFailed)
        m_error = std::move(reason);
    m_bFailed = true;
    return false;
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::string* error) {
    AtomicFile file(target);
    const bool ok = file.Open() && file.Write(bytes) && file.Commit();
    if (!ok && error)
        *error = file.Error();
    return ok;
}

} // namespace storage
