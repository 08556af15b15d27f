#pragma once
// A port backend for tests: logs every access in order and answers reads from
// a script per address (then from that address's default, 0xFF unless set,
// like a floating bus).

#include "platform/port_backend.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace platform {

struct PortAccess {
    enum class Kind { kRead, kWrite };
    Kind kind;
    uint16_t address;
    uint8_t value;
    bool operator==(const PortAccess&) const = default;
};

inline PortAccess PortRead(uint16_t address, uint8_t value) {
    return {PortAccess::Kind::kRead, address, value};
}
inline PortAccess PortWrite(uint16_t address, uint8_t value) {
    return {PortAccess::Kind::kWrite, address, value};
}

// "W 37A FE" or "R 378 05".
std::string ToString(const PortAccess& access);
inline std::ostream& operator<<(std::ostream& out, const PortAccess& access) {
    return out << ToString(access);
}

class RecordingPort final : public PortBackend {
  public:
    uint8_t In(uint16_t address) override;
    void Out(uint16_t address, uint8_t value) override;

    // Queues answers for the next reads of the address, after any queued before.
    void Script(uint16_t address, const std::vector<uint8_t>& values);
    // The answer once the address's script is used up.
    void SetDefaultRead(uint16_t address, uint8_t value);

    const std::vector<PortAccess>& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }
    std::size_t Count(const PortAccess& access) const;

    // Called after each access is logged, on the accessing thread.
    std::function<void(const PortAccess&)> m_onAccess;

  private:
    void Record(const PortAccess& access);
    std::map<uint16_t, std::deque<uint8_t>> m_scripts;
    std::map<uint16_t, uint8_t> m_defaults;
    std::vector<PortAccess> m_log;
};

} // namespace platform
