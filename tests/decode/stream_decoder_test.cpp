// A stream decoded as its blocks arrive gives what the whole sweep gives.

#include "decode/stream_decoder.h"
#include "uart_sweep.h"

#include <gtest/gtest.h>

namespace {

// Keeps the start sample beside the text, so that comparing two lists also finds a byte decoded
// correctly but at the wrong place.
std::vector<std::pair<uint64_t, std::string>>
DataBytes(const std::vector<decode::DecodedRow>& rows) {
    std::vector<std::pair<uint64_t, std::string>> bytes;
    for (const decode::DecodedRow& row : rows)
        if (row.annotationClass == "rx-data")
            bytes.emplace_back(row.startSample, row.text);
    return bytes;
}

TEST(StreamDecoder, BlocksGiveWhatTheWholeSweepGives) {
    decode::SetPluginCandidates({ZT_DECODE_PLUGIN});
    constexpr double kPeriodUs = 4.0;
    // A steady line first: the threshold waits for the first swing.
    std::vector<uint8_t> codes(3000, decode_test::ToCode(3.3));
    const auto uart = decode_test::UartSweep("Hello, world", 9600, 30'000, kPeriodUs);
    codes.insert(codes.end(), uart.begin(), uart.end());
    const decode::DecodeRequest request{{{"uart", {{"baudrate", "9600"}, {"format", "ascii"}}}},
                                        {}};

    // The reference: the same request and codes decoded in one call, against which the rows of
    // each block length are compared.
    const auto whole = decode::DecodeSweep(request, codes, kPeriodUs, decode_test::kVoltsPerCode);
    ASSERT_TRUE(whole.ok) << whole.error;
    // Blocks of an awkward length, so that bytes straddle them.
    for (std::size_t blockLength : {std::size_t{1}, std::size_t{777}, std::size_t{1} << 16}) {
        SCOPED_TRACE(blockLength);
        std::string why;
        // Start takes a sample rate, not a period: 1e6 / 4 µs is 250,000 samples a second. A new
        // decoder for each block length keeps state from one run out of the next.
        auto stream =
            decode::StreamDecoder::Start(request, 1e6 / kPeriodUs, decode_test::kVoltsPerCode, why);
        ASSERT_TRUE(stream) << why;
        // The min shortens the last block to what is left; a subspan reaching past the end would
        // be undefined. With a block length of 1 the codes arrive one at a time.
        for (std::size_t at = 0; at < codes.size(); at += blockLength)
            stream->Append(std::span(codes).subspan(at, std::min(blockLength, codes.size() - at)));
        // Called after the last block; the rows compared below are those it returns.
        const auto rows = stream->Finish(why);
        EXPECT_TRUE(why.empty()) << why;
        EXPECT_EQ(DataBytes(rows), DataBytes(whole.rows));
        // Two empty lists would also compare equal, so this makes sure that bytes were decoded at
        // all.
        EXPECT_FALSE(DataBytes(rows).empty());
    }
}

// The unknown option is reported by Start itself, before any block is appended, and the reason
// names it.
TEST(StreamDecoder, ARefusedDecoderStartsNothing) {
    decode::SetPluginCandidates({ZT_DECODE_PLUGIN});
    std::string why;
    EXPECT_FALSE(decode::StreamDecoder::Start({{{"uart", {{"bogus", "1"}}}}, {}}, 1e6, 0.02, why));
    EXPECT_NE(why.find("bogus"), std::string::npos) << why;
}

} // namespace
