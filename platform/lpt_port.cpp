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

std::optional<uint16_t> LegacyEcrAddress(uint16_t base) {
    for (const uint16_t legacy : {uint16_t{0x378}, uint16_t{0x278}, uint16_t{0x3BC}}) {
        if (base == legacy)
            return static_cast<uint16_t>(base + 0x402);
    }
    return std::nullopt;
}

namespace {

// Control at 0x0C: the state the test starts from (nINIT high, nothing else).
constexpr uint8_t kProbeControl = 0x0C;
constexpr uint8_t kFifoBits = 0x03;     // ECR bit 0: FIFO empty, bit 1: FIFO full
constexpr uint8_t kFifoEmpty = 0x01;    // empty and not full, as after a reset
constexpr uint8_t kProbeEcr = 0x34;     // mode 001, error and service interrupts off
constexpr uint8_t kProbeEcrRead = 0x35; // the same with the FIFO still empty

// A register that follows the control register's bit 1 is the control
// register itself, reached again through address bits the card ignores.
bool EcrFollowsControl(PortBackend& port) {
    if ((port.In(kLpt1Ecr) & kFifoBits) != (kProbeControl & kFifoBits))
        return false;
    port.Out(kLpt1Control, kProbeControl ^ 0x02);
    const uint8_t control = port.In(kLpt1Control);
    return (port.In(kLpt1Ecr) & 0x02) == (control & 0x02);
}

bool EcrReadsBack(PortBackend& port) {
    const uint8_t before = port.In(kLpt1Ecr);
    if ((before & kFifoBits) != kFifoEmpty)
        return false;
    port.Out(kLpt1Ecr, kProbeEcr);
    const bool found = port.In(kLpt1Ecr) == kProbeEcrRead;
    port.Out(kLpt1Ecr, before);
    return found;
}

} // namespace

bool EcrPresent(PortBackend& port) {
    const uint8_t control = port.In(kLpt1Control);
    port.Out(kLpt1Control, kProbeControl);
    const bool found = !EcrFollowsControl(port) && EcrReadsBack(port);
    port.Out(kLpt1Control, control);
    return found;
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
