// The decoders offered for the one logic channel, and their stacks, from the
// library's own metadata.

#include "decode/decoder_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool Lists(const std::vector<decode::DecoderInfo>& decoders, const std::string& id) {
    return std::any_of(decoders.begin(), decoders.end(),
                       [&id](const decode::DecoderInfo& d) { return d.id == id; });
}

// Dereferences the search result unchecked, so the id must be in the list. The reference points
// into the caller's vector and holds as long as that vector is neither changed nor destroyed.
const decode::DecoderInfo& Find(const std::vector<decode::DecoderInfo>& decoders,
                                const std::string& id) {
    return *std::find_if(decoders.begin(), decoders.end(),
                         [&id](const decode::DecoderInfo& d) { return d.id == id; });
}

TEST(DecoderCatalogue, OneChannelDecodersAreOfferedAndStackedFromTheMetadata) {
    // Must come before ListDecoders, which gets the decoders through the plugin named here.
    decode::SetPluginCandidates({ZT_DECODE_PLUGIN});
    std::vector<decode::DecoderInfo> installed;
    std::string why;
    ASSERT_TRUE(decode::ListDecoders(installed, why)) << why;
    // Stops the test on a short list, before Find looks up decoders that might not be there.
    ASSERT_GT(installed.size(), 50u);

    const auto first = decode::FirstStageDecoders(installed);
    for (const char* id : {"uart", "onewire_link", "ir_nec", "pwm", "dcf77", "morse"})
        EXPECT_TRUE(Lists(first, id)) << id;
    // Two required wires, or no logic input of their own.
    for (const char* id : {"i2c", "jtag", "onewire_network", "eeprom24xx"})
        EXPECT_FALSE(Lists(first, id)) << id;

    // onewire_network was refused as a first stage above, yet is offered here after onewire_link
    // and not after uart: what may follow depends on the decoder before it.
    EXPECT_TRUE(Lists(decode::DecodersAfter(installed, Find(installed, "onewire_link")),
                      "onewire_network"));
    EXPECT_FALSE(
        Lists(decode::DecodersAfter(installed, Find(installed, "uart")), "onewire_network"));

    // Options with their defaults and allowed values, as the library describes them.
    const decode::DecoderInfo& uart = Find(installed, "uart");
    const auto parity =
        std::find_if(uart.options.begin(), uart.options.end(),
                     [](const decode::DecoderOption& o) { return o.id == "parity"; });
    // An ASSERT, because the lines below dereference the iterator, which must not be the end.
    ASSERT_NE(parity, uart.options.end());
    EXPECT_EQ(parity->defaultValue, "none");
    EXPECT_TRUE(std::find(parity->values.begin(), parity->values.end(), "even") !=
                parity->values.end());
    const auto baud =
        std::find_if(uart.options.begin(), uart.options.end(),
                     [](const decode::DecoderOption& o) { return o.id == "baudrate"; });
    ASSERT_NE(baud, uart.options.end());
    EXPECT_EQ(baud->type, 'i');
}

} // namespace
