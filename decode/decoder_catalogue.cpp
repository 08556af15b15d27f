/*
 * Filters the installed decoders by their metadata: FirstStageDecoders keeps those one logic
 * channel can feed, and DecodersAfter those whose inputs match an output of the decoder below.
 */
#include "decode/decoder_catalogue.h"

#include <algorithm>
#include <iterator>

namespace decode {

namespace {

bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

bool ReadsOneLogicChannel(const DecoderInfo& decoder) {
    if (!Has(decoder.inputs, "logic"))
        return false;
    // Two or more required channels rule a decoder out. The plugin connects the channel by the
    // same preference, first required, else first optional, so the two must agree.
    return decoder.channels == 1 || (decoder.channels == 0 && decoder.optionalChannels >= 1);
}

bool StacksOn(const DecoderInfo& upper, const DecoderInfo& lower) {
    // One shared name is enough; a decoder without outputs takes nothing on top.
    return std::any_of(lower.outputs.begin(), lower.outputs.end(),
                       [&upper](const std::string& output) { return Has(upper.inputs, output); });
}

std::vector<DecoderInfo> FirstStageDecoders(const std::vector<DecoderInfo>& installed) {
    std::vector<DecoderInfo> first;
    std::copy_if(installed.begin(), installed.end(), std::back_inserter(first),
                 ReadsOneLogicChannel);
    return first;
}

std::vector<DecoderInfo> DecodersAfter(const std::vector<DecoderInfo>& installed,
                                       const DecoderInfo& lower) {
    std::vector<DecoderInfo> after;
    // lower itself is not excluded: it is offered again if it accepts its own output.
    std::copy_if(installed.begin(), installed.end(), std::back_inserter(after),
                 [&lower](const DecoderInfo& upper) { return StacksOn(upper, lower); });
    return after;
}

} // namespace decode
