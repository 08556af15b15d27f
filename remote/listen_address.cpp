/*
 * Parses a listen address from plain text and classifies addresses by their spelling, with no name
 * lookup.
 */
#include "remote/listen_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace scpi {

std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string& why) {
    ListenAddress result;
    std::string_view port = text;
    // The last colon separates the port, so "[::1]:5025" splits into "[::1]" and "5025". Without a
    // colon the whole text is the port and the address keeps its default.
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view address = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
        if (address.empty()) {
            why = std::string("no address before the ':' in \"").append(text) + "\"";
            return std::nullopt;
        }
        result.address = std::string(address);
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is not a digit, so comparing end refuses "50x".
    // The number is read as unsigned so that 70000 is caught here and not cut down by the cast to
    // 16 bits.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) {
        why =
            std::string("\"").append(text) + "\" is not [ADDRESS:]PORT with a port from 0 to 65535";
        return std::nullopt;
    }
    result.port = static_cast<uint16_t>(value);
    return result;
}

bool IsLoopbackAddress(std::string_view address) {
    constexpr std::string_view kLocalhost = "localhost";
    const bool localhost =
        address.size() == kLocalhost.size() &&
        std::equal(address.begin(), address.end(), kLocalhost.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return localhost || address == "::1" || address.substr(0, 4) == "127.";
}

} // namespace scpi
