#include "platform/lpt_port.h"

#include "platform/lpt1_registers.h"

#include <algorithm>
#include <charconv>

namespace platform {
namespace {

bool RangeStartsAt(std::string_view range, unsigned address) {
    const auto dash = range.find('-');
    if (dash == std::string_view::npos)
        return false;
    unsigned first = 0;
    const auto firstEnd = range.data() + dash;
    return std::from_chars(range.data(), firstEnd, first, 16).ptr == firstEnd && first == address;
}

bool LineShowsParallelPort(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view range = line.substr(0, colon);
    range.remove_prefix(std::min(range.find_first_not_of(' '), range.size()));
    range = range.substr(0, range.find(' '));
    const std::string_view user = line.substr(colon + 1);
    return user.find("parport") != std::string_view::npos || RangeStartsAt(range, kLpt1Data);
}

} // namespace

std::optional<uint16_t> IoPortMap::Map(uint16_t lpt1Address) const {
    if (lpt1Address == kLpt1Ecr)
        return ecr;
    return static_cast<uint16_t>(base + (lpt1Address - kLpt1Data));
}

IoPortMap MapForBase(uint16_t base, std::optional<uint16_t> high) {
    // The ECR is the third register of the second block, as 0x77A is of 0x778.
    if (!high || *high == 0)
        return {base, std::nullopt};
    return {base, static_cast<uint16_t>(*high + 2)};
}

bool PortAnswers(PortBackend& port) {
    const uint8_t control = port.In(kLpt1Control);
    const uint8_t data = port.In(kLpt1Data);
    port.Out(kLpt1Control, static_cast<uint8_t>(control & ~kControlInputBit));
    bool answers = true;
    for (const uint8_t pattern : {uint8_t{0xAA}, uint8_t{0x55}}) {
        port.Out(kLpt1Data, pattern);
        answers = answers && port.In(kLpt1Data) == pattern;
    }
    port.Out(kLpt1Data, data);
    port.Out(kLpt1Control, control);
    return answers;
}

bool ListsParallelPort(std::string_view ioPortList) {
    while (!ioPortList.empty()) {
        const auto end = ioPortList.find('\n');
        if (LineShowsParallelPort(ioPortList.substr(0, end)))
            return true;
        if (end == std::string_view::npos)
            break;
        ioPortList.remove_prefix(end + 1);
    }
    return false;
}

} // namespace platform
