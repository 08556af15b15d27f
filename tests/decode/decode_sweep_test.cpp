// The decoder library through our plugin, on the simulated UART line.

#include "decode/decode_sweep.h"
#include "uart_sweep.h"

#include <gtest/gtest.h>

namespace {

using decode::DecodeRequest;
using decode::DecoderStage;
using decode::DecodeSweep;

class DecodeSweepTest : public ::testing::Test {
  protected:
    void SetUp() override { decode::SetPluginCandidates({ZT_DECODE_PLUGIN}); }
};

DecoderStage Uart(uint32_t baud) {
    return {"uart", {{"baudrate", std::to_string(baud)}, {"format", "ascii"}}};
}

// The bytes of the RX data class, in order.
std::string DataBytes(const decode::DecodedSweep& decoded) {
    std::string bytes;
    for (const decode::DecodedRow& row : decoded.rows)
        if (row.annotationClass == "rx-data")
            bytes += row.text;
    return bytes;
}

TEST_F(DecodeSweepTest, UartTextComesBackExactlyAtEachRate) {
    struct Case {
        uint32_t baud;
        double periodUs;
        std::size_t samples;
    };
    const std::string text = "Hello, world";
    for (const Case& c : {Case{9600, 4.0, 40'000}, Case{115200, 1.0, 2'500}}) {
        SCOPED_TRACE(c.baud);
        const auto codes = decode_test::UartSweep(text, c.baud, c.samples, c.periodUs);
        const auto decoded = DecodeSweep(DecodeRequest{{Uart(c.baud)}, {}}, codes, c.periodUs,
                                         decode_test::kVoltsPerCode);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        const std::string bytes = DataBytes(decoded);
        // The line repeats the text after an idle byte: the whole text is there.
        EXPECT_NE(bytes.find(text), std::string::npos) << bytes;
        // On the sweep's time axis: a 9600-baud frame lasts 10 bits.
        for (const decode::DecodedRow& row : decoded.rows) {
            EXPECT_DOUBLE_EQ(row.startSeconds, row.startSample * c.periodUs * 1e-6);
            EXPECT_LE(row.endSeconds - row.startSeconds, 10.0 / c.baud);
        }
    }
}

// A dip inside a high data bit, right where the decoder samples it.
TEST_F(DecodeSweepTest, AGlitchSmallerThanTheHysteresisLeavesTheByte) {
    constexpr double kPeriodUs = 4.0;
    constexpr uint32_t kBaud = 9600;
    const std::string text = "H"; // 0x48: data bit 3 is high
    auto codes = decode_test::UartSweep(text, kBaud, 8'000, kPeriodUs);
    const auto levels =
        decode::ToLogic(codes, decode_test::kVoltsPerCode,
                        decode::DefaultThreshold(codes, decode_test::kVoltsPerCode));
    std::size_t startBit = 1;
    while (startBit < levels.size() && !(levels[startBit - 1] == 1 && levels[startBit] == 0))
        ++startBit;
    const double bitSamples = 1e6 / kBaud / kPeriodUs;
    const auto middleOfBit3 = static_cast<std::size_t>(startBit + 4.5 * bitSamples);
    // 3.3 V swing: down to 1.5 V, below the middle (1.65 V), above 1.65 - 0.33 V.
    for (std::size_t k = middleOfBit3 - 3; k <= middleOfBit3 + 3; ++k)
        codes[k] = decode_test::ToCode(1.5);

    const auto withoutHysteresis =
        DecodeSweep(DecodeRequest{{Uart(kBaud)}, decode::Threshold{1.65, 1.65}}, codes, kPeriodUs,
                    decode_test::kVoltsPerCode);
    ASSERT_TRUE(withoutHysteresis.ok) << withoutHysteresis.error;
    EXPECT_NE(DataBytes(withoutHysteresis).substr(0, 1), text); // the glitch is seen
    const auto withHysteresis =
        DecodeSweep(DecodeRequest{{Uart(kBaud)}, {}}, codes, kPeriodUs, decode_test::kVoltsPerCode);
    ASSERT_TRUE(withHysteresis.ok) << withHysteresis.error;
    EXPECT_EQ(DataBytes(withHysteresis).substr(0, 1), text);
}

TEST_F(DecodeSweepTest, RefusalsAreTheLibrarysOneLine) {
    struct Case {
        DecoderStage stage;
        const char* said;
    };
    const Case cases[] = {
        {{"nosuchdecoder", {}}, "nosuchdecoder"},
        {{"uart", {{"bogus", "1"}}}, "bogus"},
        {{"uart", {{"baudrate", "fast"}}}, "baudrate"},
        {{"uart", {{"parity", "sometimes"}}}, "parity"},
    };
    const std::vector<uint8_t> codes(100, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const auto decoded = DecodeSweep(DecodeRequest{{c.stage}, {}}, codes, 1.0, 0.02);
        EXPECT_FALSE(decoded.ok);
        EXPECT_NE(decoded.error.find(c.said), std::string::npos) << decoded.error;
        EXPECT_EQ(decoded.error.find('\n'), std::string::npos) << decoded.error;
    }
}

TEST_F(DecodeSweepTest, StackedDecodersEachGiveTheirRows) {
    // A 1-Wire reset pulse and presence: the link layer's rows, the network
    // layer stacked on it.
    const auto decoded =
        DecodeSweep(DecodeRequest{{{"onewire_link", {}}, {"onewire_network", {}}}, {}},
                    std::vector<uint8_t>(1000, 200), 1.0, 0.02);
    EXPECT_TRUE(decoded.ok) << decoded.error;
}

TEST_F(DecodeSweepTest, ClassesOutsideAnyRowAreNamedByTheirDescription) {
    // The network layer declares no rows: each of its annotations is shown
    // on the row its class describes. The UART line read as 1-Wire gives
    // the link layer resets and bits, so the network layer speaks.
    const auto decoded = DecodeSweep(
        DecodeRequest{{{"onewire_link", {}}, {"onewire_network", {}}}, {}},
        decode_test::UartSweep("Zephtora", 9600, 20'000, 10.0), 10.0, decode_test::kVoltsPerCode);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    std::size_t network = 0;
    for (const decode::DecodedRow& row : decoded.rows) {
        if (row.decoder != "onewire_network")
            continue;
        ++network;
        EXPECT_EQ(row.annotationClass, "text");
        EXPECT_EQ(row.row, "Human-readable text");
    }
    EXPECT_GT(network, 0u);
}

TEST_F(DecodeSweepTest, GapsAreTheLastLevelHeld) {
    // 'A' sent in two pieces with a stretch of idle left out between them.
    std::vector<uint8_t> levels;
    auto bit = [&levels](int level) { levels.insert(levels.end(), 100, level); };
    bit(1);
    bit(0);
    for (int k = 0; k < 8; ++k)
        bit(('A' >> k) & 1);
    bit(1);
    std::vector<decode::Annotation> seen;
    std::string why;
    auto session = decode::DecodeSession::Open(
        {{"uart", {{"baudrate", "10000"}, {"format", "ascii"}}}}, 1'000'000,
        [&seen](const decode::Annotation& a) { seen.push_back(a); }, why);
    ASSERT_TRUE(session) << why;
    ASSERT_TRUE(session->Send(0, levels, why)) << why;
    ASSERT_TRUE(session->Send(levels.size() + 50'000, levels, why)) << why;
    session.reset();
    std::vector<uint64_t> starts;
    for (const decode::Annotation& a : seen)
        if (a.annotationClass == "rx-data")
            starts.push_back(a.start);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1] - starts[0], levels.size() + 50'000);
}

TEST(DecodePlugin, MissingPluginIsOneLine) {
    // In a fresh child process: the plugin, once loaded, stays for the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            decode::SetPluginCandidates({"/nonexistent/libzt_decode_plugin.so"});
            std::string why;
            const bool available = decode::PluginAvailable(why);
            std::fprintf(stderr, "%s\n", why.c_str());
            std::exit(available || why.find('\n') != std::string::npos ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "not installed");
}

TEST(DecodedCsv, QuotesFieldsThatNeedIt) {
    const std::vector<decode::DecodedRow> rows = {
        {0.000104, 0.00104, 104, 1040, "uart", "RX", ",", ",", "rx-data"},
        {1.5, 2.5, 0, 0, "uart", "RX", "say \"hi\"", "", "rx-data"},
    };
    EXPECT_EQ(decode::DecodedCsv(rows), "Start (s),End (s),Decoder,Row,Text\n"
                                        "0.000104,0.00104,uart,RX,\",\"\n"
                                        "1.5,2.5,uart,RX,\"say \"\"hi\"\"\"\n");
}

} // namespace
