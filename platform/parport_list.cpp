/*
 * Builds one list of parallel ports from two directory scans. Both scans key the same map by the
 * number in the entry's name, so a port seen in both folders fills one record: the first scan
 * gives its addresses, the second its device path. A folder that cannot be opened adds no entries.
 */
#include "platform/parport_list.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The rest of the name must be digits to its end: "parport0" gives 0, while "parport" and
// "parport0x" give nothing.
std::optional<unsigned> NumberAfterPrefix(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix || name.size() == prefix.size())
        return std::nullopt;
    unsigned number = 0;
    const char* end = name.data() + name.size();
    const auto parsed = std::from_chars(name.data() + prefix.size(), end, number);
    if (parsed.ec != std::errc() || parsed.ptr != end)
        return std::nullopt;
    return number;
}

// A file that does not open gives empty text, which ParseBaseAddr answers with nullopt.
std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::optional<unsigned long> NextNumber(std::string_view& text) {
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    unsigned long value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // The limit lets ParseBaseAddr narrow to uint16_t without loss: 65535 passes, 65536 is
    // refused.
    if (parsed.ec != std::errc() || value > 0xFFFF)
        return std::nullopt;
    // Drops the digits just read from the caller's view, so the next call finds the following
    // number.
    text.remove_prefix(static_cast<std::size_t>(parsed.ptr - text.data()));
    return value;
}

} // namespace

std::optional<BaseAddr> ParseBaseAddr(std::string_view text) {
    const auto base = NextNumber(text);
    if (!base)
        return std::nullopt;
    BaseAddr result{static_cast<uint16_t>(*base), std::nullopt};
    // "56320\t55424" gives base 0xDC00 and high 0xD880. A second number that is zero, missing or
    // malformed leaves high empty and keeps the base.
    if (const auto high = NextNumber(text); high && *high != 0)
        result.high = static_cast<uint16_t>(*high);
    return result;
}

std::vector<ParportInfo> ListParports(const std::string& procDir, const std::string& devDir) {
    constexpr std::string_view kPrefix = "parport";
    // Numeric keys put parport2 before parport10, which sorting by name would not.
    std::map<unsigned, ParportInfo> ports;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(procDir, error)) {
        const std::string name = entry.path().filename().string();
        const auto number = NumberAfterPrefix(name, kPrefix);
        if (!number)
            continue;
        ParportInfo& port = ports[*number];
        port.name = name;
        if (const auto addr = ParseBaseAddr(ReadText(entry.path() / "base-addr"))) {
            port.base = addr->base;
            port.high = addr->high;
        }
    }
    for (const auto& entry : fs::directory_iterator(devDir, error)) {
        const std::string name = entry.path().filename().string();
        const auto number = NumberAfterPrefix(name, kPrefix);
        if (!number)
            continue;
        // Creates the record when the first scan had none; its base and high then stay empty.
        ParportInfo& port = ports[*number];
        port.name = name;
        port.device = entry.path().string();
    }
    std::vector<ParportInfo> list;
    for (auto& [number, port] : ports)
        list.push_back(std::move(port));
    return list;
}

} // namespace platform
