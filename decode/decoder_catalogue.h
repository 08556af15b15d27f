#pragma once
// Which installed decoders the one logic channel can feed, and which can be
// stacked on which, read from the library's metadata (never a list of ours):
// the Decode dialog offers these.

#include "decode/decode_library.h"

#include <vector>

namespace decode {

// Reads the logic channel itself: its input is "logic" and it requires one
// channel (optional ones left unconnected, as SPI's data lines beside its
// clock), or none but has an optional one (a UART's RX).
bool ReadsOneLogicChannel(const DecoderInfo& decoder);

// upper can be stacked on lower: one of lower's outputs is one of upper's inputs.
bool StacksOn(const DecoderInfo& upper, const DecoderInfo& lower);

// The decoders the first stage may be, in the library's order.
std::vector<DecoderInfo> FirstStageDecoders(const std::vector<DecoderInfo>& installed);
// The decoders that may follow lower.
std::vector<DecoderInfo> DecodersAfter(const std::vector<DecoderInfo>& installed,
                                       const DecoderInfo& lower);

} // namespace decode
