#pragma once
// The "[ADDRESS:]PORT" of --listen and the remote-control dialog, read
// without any network library so that it can be tested on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scpi {

inline constexpr const char* kDefaultListenAddress = "127.0.0.1";
inline constexpr uint16_t kDefaultScpiPort = 5025; // the raw-socket SCPI convention

struct ListenAddress {
    std::string address = kDefaultListenAddress;
    uint16_t port = kDefaultScpiPort; // 0: any free port
};

// "5025", "0.0.0.0:5025", "[::1]:5025". Empty with why when the text is not one.
std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string& why);

// Whether only this machine can reach the address (127.0.0.0/8, ::1, "localhost").
bool IsLoopbackAddress(std::string_view address);

} // namespace scpi
