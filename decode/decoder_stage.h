#pragma once
// What the user asks the decoders for: a stack of decoders, each named with
// its options, written "NAME[:option=value,...]" (e.g.
// "uart:baudrate=9600,format=ascii"), the first reading the logic channel
// and each later one the output of the one before.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace decode {

struct DecoderStage {
    std::string decoder;
    std::vector<std::pair<std::string, std::string>> options; // in the order given
};

// none, with why, when the text does not read (no name, an option without
// "=" or without a key). A comma followed by no "key=" stays part of the
// value before it. Whether the decoder and its options exist is the
// library's to say.
std::optional<DecoderStage> ParseDecoderStage(std::string_view text, std::string& why);

// The text ParseDecoderStage reads back.
std::string FormatDecoderStage(const DecoderStage& stage);

} // namespace decode
