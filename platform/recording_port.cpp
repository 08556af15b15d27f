/*
 * Replaces port hardware with a log and prepared answers. In picks the value to return, and both
 * In and Out then go through Record, which stores the access and tells the observer. Nothing here
 * locks, so threads sharing a port must take turns.
 */
#include "platform/recording_port.h"

#include <algorithm>
#include <cstdio>

namespace platform {

std::string ToString(const PortAccess& access) {
    char text[16];
    std::snprintf(text, sizeof text, "%c %03X %02X",
                  access.kind == PortAccess::Kind::kRead ? 'R' : 'W',
                  static_cast<unsigned>(access.address), static_cast<unsigned>(access.value));
    return text;
}

uint8_t RecordingPort::In(uint16_t address) {
    uint8_t value = 0xFF;
    // A used-up queue stays in the map, so finding the address is not enough. After Script(0x379,
    // {1, 2}) two reads give 1 and 2, and the third falls to the default.
    if (auto script = m_scripts.find(address);
        script != m_scripts.end() && !script->second.empty()) {
        value = script->second.front();
        script->second.pop_front();
    } else if (auto fallback = m_defaults.find(address); fallback != m_defaults.end()) {
        value = fallback->second;
    }
    Record(PortRead(address, value));
    return value;
}

void RecordingPort::Out(uint16_t address, uint8_t value) {
    Record(PortWrite(address, value));
}

void RecordingPort::Script(uint16_t address, const std::vector<uint8_t>& values) {
    auto& queue = m_scripts[address];
    queue.insert(queue.end(), values.begin(), values.end());
}

void RecordingPort::SetDefaultRead(uint16_t address, uint8_t value) {
    m_defaults[address] = value;
}

std::size_t RecordingPort::Count(const PortAccess& access) const {
    return static_cast<std::size_t>(std::count(m_log.begin(), m_log.end(), access));
}

void RecordingPort::Record(const PortAccess& access) {
    m_log.push_back(access);
    // Runs after the log entry and after In has taken its answer, so the observer can queue the
    // value of the next read.
    if (m_onAccess)
        m_onAccess(access);
}

} // namespace platform
