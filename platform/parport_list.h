#pragma once
// The parallel ports the system shows: the kernel's parport entries
// (/proc/sys/dev/parport/parportN/base-addr) and the ppdev device files
// (/dev/parportN).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ParportInfo {
    std::string name;             // "parport0"
    std::optional<uint16_t> base; // I/O base where the kernel gives one
    std::optional<uint16_t> high; // the second register block (ECP), 0 or absent when none
    std::string device;           // "/dev/parport0" where that file exists
};

// base-addr holds the base and the high address in decimal ("56320\t55424").
struct BaseAddr {
    uint16_t base = 0;
    std::optional<uint16_t> high;
};
std::optional<BaseAddr> ParseBaseAddr(std::string_view text);

// Every port either folder shows, in the order of their numbers.
std::vector<ParportInfo> ListParports(const std::string& procDir = "/proc/sys/dev/parport",
                                      const std::string& devDir = "/dev");

} // namespace platform
