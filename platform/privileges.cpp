/*
 * Reads the process's capability masks from the kernel's status text and keeps one process-wide
 * flag saying that privileges were given up. ProcessCapabilities loads the whole file for
 * ParseCapabilitySets, which looks up each field separately through HexField, so their order does
 * not matter. The flag only ever goes from false to true here.
 */
#include "platform/privileges.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// The hexadecimal value of a line "Name:\t0000003fffffffff", if the text has it.
std::optional<uint64_t> HexField(std::string_view text, std::string_view name) {
    std::size_t at = 0;
    while ((at = text.find(name, at)) != std::string_view::npos) {
        // The name counts only at the start of a line and directly before a colon; other hits are
        // passed over and the search resumes behind them.
        const bool lineStart = at == 0 || text[at - 1] == '\n';
        const std::size_t colon = at + name.size();
        if (lineStart && colon < text.size() && text[colon] == ':') {
            std::string_view value = text.substr(colon + 1);
            // With nothing but blanks left the search gives npos; min cuts that to the length, and
            // from_chars then rejects the empty view.
            value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
            uint64_t number = 0;
            const auto parsed =
                std::from_chars(value.data(), value.data() + value.size(), number, 16);
            if (parsed.ec == std::errc())
                return number;
            return std::nullopt;
        }
        at = colon;
    }
    return std::nullopt;
}

} // namespace

namespace detail {
namespace {
std::atomic<bool> g_bCapabilitiesGivenUp{false};
}
} // namespace detail

bool CapabilitiesGivenUp() {
    return detail::g_bCapabilitiesGivenUp.load();
}

void NoteCapabilitiesGivenUp() {
    detail::g_bCapabilitiesGivenUp = true;
}

int DropAllCapabilities() {
    return KeepOnlyCapabilities(0);
}

std::optional<CapabilitySets> ParseCapabilitySets(std::string_view statusText) {
    // CapEff decides whether there are sets at all; another field that is missing reads as 0.
    const auto effective = HexField(statusText, "CapEff");
    if (!effective)
        return std::nullopt;
    CapabilitySets sets;
    sets.effective = *effective;
    sets.inheritable = HexField(statusText, "CapInh").value_or(0);
    sets.permitted = HexField(statusText, "CapPrm").value_or(0);
    sets.bounding = HexField(statusText, "CapBnd").value_or(0);
    sets.ambient = HexField(statusText, "CapAmb").value_or(0);
    return sets;
}

std::optional<CapabilitySets> ProcessCapabilities() {
    std::ifstream file("/proc/self/status");
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return ParseCapabilitySets(text.str());
}

} // namespace platform
