// The simulated converter's signals: their description and its parser, the
// generators as functions of the clock, the noise, the clipping, and the
// calibrator left as it was.

#include "platform/lpt1_registers.h"
#include "platform/signal_description.h"
#include "platform/signal_generators.h"
#include "platform/simulated_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace platform;

namespace {

SignalDescription Parsed(const char* text) {
    std::string why;
    const std::optional<SignalDescription> described = ParseSignalDescription(text, &why);
    EXPECT_TRUE(described) << text << ": " << why;
    return described.value_or(SignalDescription{});
}

// Conversions as the capture loop makes them at one wait cycle: strobe,
// read, strobe released (three bus cycles a sample).
std::vector<uint8_t> Sweep(SimulatedConverter& port, std::size_t count) {
    std::vector<uint8_t> codes(count);
    port.Out(kLpt1Control, 0xFF);
    for (uint8_t& code : codes) {
        port.Out(kLpt1Control, 0xFE);
        code = port.In(kLpt1Data);
        port.Out(kLpt1Control, 0xFF);
    }
    return codes;
}

std::vector<uint8_t> SweepOf(const SignalDescription& described, std::size_t count) {
    SimulatedConverter port(std::make_shared<VirtualBusClock>(), CreateGeneratedInput(described));
    return Sweep(port, count);
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001B3ull;
    return hash;
}

} // namespace

TEST(SignalDescription, ReadsEachKindAndWritesItBackInFull) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"calibrator", "calibrator"},
        {"calibrator:noise=0.1", "calibrator:noise=0.1"},
        {"sine:freq=50", "sine:freq=50,vpp=4,offset=2.5"},
        {"sine", "sine:freq=1000,vpp=4,offset=2.5"},
        {"square:freq=2e3,vpp=1,offset=1,duty=25", "square:freq=2000,vpp=1,offset=1,duty=25"},
        {"triangle:offset=3,vpp=2,freq=123.5", "triangle:freq=123.5,vpp=2,offset=3"},
        {"sine:freq=1000,noise=0.05,seed=7", "sine:freq=1000,vpp=4,offset=2.5,noise=0.05,seed=7"},
        {"uart:text=Hi,baud=19200", "uart:text=Hi,baud=19200,vpp=3.3,offset=0"},
        // A comma inside the text stays there unless a key follows it.
        {"uart:text=a,b=c,baud=300", "uart:text=a,b=c,baud=300,vpp=3.3,offset=0"},
        {"wav:/tmp/a,b.wav", "wav:/tmp/a,b.wav"},
        {"wav:x.wav,noise=0.2,seed=1", "wav:x.wav,noise=0.2,seed=1"},
    };
    for (const Case& c : cases) {
        const SignalDescription described = Parsed(c.text);
        EXPECT_EQ(SignalDescriptionText(described), c.written) << c.text;
        EXPECT_EQ(Parsed(SignalDescriptionText(described).c_str()), described) << c.text;
    }
    const SignalDescription uart = Parsed("uart:text=OK,baud=115200,vpp=5,offset=0");
    EXPECT_EQ(uart.text, "OK");
    EXPECT_EQ(uart.baud, 115200u);
    EXPECT_EQ(Parsed("square:duty=10").dutyPercent, 10.0);
    EXPECT_EQ(Parsed("sine:seed=18446744073709551615").seed, 18446744073709551615ull);
}

TEST(SignalDescription, ABadStringIsRefusedNamingTheBadPart) {
    struct Case {
        const char* text;
        const char* named; // a part of the reason that names the bad part
    };
    const Case cases[] = {
        {"", "\"\" is no signal"},
        {"saw:freq=1", "\"saw\" is no signal"},
        {"sine:freq=abc", "freq wants a number of hertz above 0 (at most 1e9), not \"abc\""},
        {"sine:freq=0", "freq wants"},
        {"sine:freq=-5", "freq wants"},
        {"sine:freq=inf", "freq wants"},
        {"sine:vpp=-1", "vpp wants a number of volts from 0, not \"-1\""},
        {"sine:offset=x", "offset wants a number of volts, not \"x\""},
        {"square:duty=101", "duty wants a percentage from 0 to 100, not \"101\""},
        {"sine:duty=50", "sine takes freq, vpp, offset, noise and seed, not \"duty=50\""},
        {"sine:freq", "\"freq\" wants a value (freq=...)"},
        {"sine:freq=1,freq=2", "freq is given twice"},
        {"sine:freq=1,2", "not \"2\""},
        {"sine:noise=-0.1", "noise wants volts RMS from 0, not \"-0.1\""},
        {"sine:seed=1.5", "seed wants a whole number from 0, not \"1.5\""},
        {"sine:seed=-1", "seed wants a whole number"},
        {"uart:baud=9600", "uart wants its text (uart:text=...)"},
        {"uart:text=", "text wants at least one character"},
        {"uart:text=a,baud=0", "baud wants a whole number of bits per second"},
        {"uart:text=a,baud=fast", "not \"fast\""},
        {"wav", "wav wants a file"},
        {"wav:", "wav wants a file"},
        {"calibrator:freq=5", "calibrator takes noise and seed, not \"freq=5\""},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(ParseSignalDescription(c.text, &why)) << c.text;
        EXPECT_NE(why.find(c.named), std::string::npos) << c.text << " -> " << why;
    }
}

TEST(SignalGenerators, WavesFollowTheClockWithTheirFrequencyAmplitudeAndOffset) {
    struct Case {
        const char* text;
        int64_t ns;
        double volts;
        bool ack;
    };
    // 1 kHz: a period of 1,000,000 ns; low peak 1 V, high 3 V.
    const Case cases[] = {
        {"sine:freq=1000,vpp=2,offset=2", 0, 2.0, true},
        {"sine:freq=1000,vpp=2,offset=2", 250'000, 3.0, true},
        {"sine:freq=1000,vpp=2,offset=2", 750'000, 1.0, false},
        {"sine:freq=1000,vpp=2,offset=2", 3'250'000, 3.0, true},
        {"square:freq=1000,vpp=2,offset=2,duty=25", 249'000, 3.0, true},
        {"square:freq=1000,vpp=2,offset=2,duty=25", 251'000, 1.0, true},
        {"square:freq=1000,vpp=2,offset=2,duty=25", 999'000, 1.0, false},
        {"triangle:freq=1000,vpp=2,offset=2", 0, 1.0, true},
        {"triangle:freq=1000,vpp=2,offset=2", 250'000, 2.0, true},
        {"triangle:freq=1000,vpp=2,offset=2", 500'000, 3.0, false},
        {"triangle:freq=1000,vpp=2,offset=2", 750'000, 2.0, false},
        // Past an hour of a 1 MHz wave the phase is still exact.
        {"sine:freq=1e6,vpp=2,offset=2", 3'600'000'000'250, 3.0, true},
    };
    for (const Case& c : cases) {
        auto input = CreateGeneratedInput(Parsed(c.text));
        EXPECT_NEAR(input->VoltsAt(c.ns), c.volts, 1e-9) << c.text << " at " << c.ns;
        EXPECT_EQ(input->AckAt(c.ns), c.ack) << c.text << " at " << c.ns;
    }
}

TEST(SignalGenerators, UartSendsTheTextEightNOneAfterAnIdleByte) {
    // 1000 baud: a bit per 1,000,000 ns. "A" is 0x41; "ab" repeats every
    // 30 bits: ten idle, then two frames.
    auto input = CreateGeneratedInput(Parsed("uart:text=Ab,baud=1000,vpp=3,offset=1"));
    std::vector<int> bits;
    for (int i = 0; i < 60; ++i)
        bits.push_back(input->VoltsAt(i * 1'000'000LL + 500'000) > 2.5 ? 1 : 0);
    const std::vector<int> expected = {
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // idle byte
        0, 1, 0, 0, 0, 0, 0, 1, 0, 1, // 'A' = 0x41, lowest bit first, stop
        0, 0, 1, 0, 0, 0, 1, 1, 0, 1, // 'b' = 0x62
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // again
        0, 1, 0, 0, 0, 0, 0, 1, 0, 1, //
        0, 0, 1, 0, 0, 0, 1, 1, 0, 1};
    EXPECT_EQ(bits, expected);
    EXPECT_DOUBLE_EQ(input->VoltsAt(0), 4.0); // idle high at vpp + offset
    EXPECT_DOUBLE_EQ(input->VoltsAt(10'500'000), 1.0);
    EXPECT_TRUE(input->AckAt(0));
    EXPECT_FALSE(input->AckAt(15'000'000));
    EXPECT_TRUE(input->AckAt(30'000'000));
}

TEST(SignalGenerators, NoiseHasTheRmsAskedForAndASeedRepeatsIt) {
    const SignalDescription described = Parsed("sine:freq=1000,vpp=0,offset=2.5,noise=0.1,seed=42");
    auto input = CreateGeneratedInput(described);
    double sum = 0.0, squares = 0.0;
    constexpr int kCount = 200'000;
    std::vector<double> first;
    for (int i = 0; i < kCount; ++i) {
        const double noise = input->VoltsAt(i * 1000LL) - 2.5;
        sum += noise;
        squares += noise * noise;
        if (i < 1000)
            first.push_back(noise);
    }
    EXPECT_NEAR(sum / kCount, 0.0, 0.002);
    EXPECT_NEAR(std::sqrt(squares / kCount), 0.1, 0.002);

    // The same seed: the same sweep, code for code; another seed: another.
    const SignalDescription noisy = Parsed("sine:freq=1000,vpp=2,offset=2.5,noise=0.2,seed=7");
    EXPECT_EQ(SweepOf(noisy, 20'000), SweepOf(noisy, 20'000));
    SignalDescription other = noisy;
    other.seed = 8;
    EXPECT_NE(SweepOf(noisy, 20'000), SweepOf(other, 20'000));
    // Without a seed each run draws its own.
    SignalDescription unseeded = noisy;
    unseeded.seed.reset();
    EXPECT_NE(SweepOf(unseeded, 20'000), SweepOf(unseeded, 20'000));
}

TEST(SignalGenerators, TheConverterClipsAtZeroAndFiveVolts) {
    // A sine from -2.5 V to 7.5 V: flat at code 0 and 255, as a real
    // converter's output rails; no wrap-around in between.
    const std::vector<uint8_t> codes = SweepOf(Parsed("sine:freq=1000,vpp=10,offset=2.5"), 2000);
    int zeros = 0, full = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        zeros += codes[i] == 0;
        full += codes[i] == 255;
        if (i > 0) {
            EXPECT_LE(std::abs(codes[i] - codes[i - 1]), 16) << i;
        }
    }
    // A third of each period is above 5 V, a third below 0 V.
    EXPECT_NEAR(full, 666, 12);
    EXPECT_NEAR(zeros, 666, 12);
    EXPECT_EQ(SimulatedConverter::CodeFor(-1.0), 0);
    EXPECT_EQ(SimulatedConverter::CodeFor(5.0), 255);
    EXPECT_EQ(SimulatedConverter::CodeFor(4.99), 255);
    EXPECT_EQ(SimulatedConverter::CodeFor(1e9), 255);
}

// The default stays the calibrator as it was, code for code: the hash is of
// the sweep the program's calibrator gave before any other signal existed.
TEST(SimulatedSignal, TheDefaultIsTheCalibratorByteForByte) {
    constexpr std::size_t kCount = 100'000;
    constexpr uint64_t kCalibratorSweepHash = 1480456895172211217ull;
    auto calibrated = CreateCalibratedConverter(std::make_shared<VirtualBusClock>());
    const std::vector<uint8_t> before = Sweep(*calibrated, kCount);
    EXPECT_EQ(Fnv1a(before), kCalibratorSweepHash);

    SetSimulatedSignal({});
    EXPECT_EQ(SimulatedSignalText(), "");
    auto chosen = CreateSimulatedConverter(std::make_shared<VirtualBusClock>());
    EXPECT_EQ(Sweep(*chosen, kCount), before);

    // Another signal chosen makes the converters that follow carry it.
    SetSimulatedSignal({"square:freq=1000,vpp=0,offset=1,duty=50",
                        [] { return CreateGeneratedInput(Parsed("square:vpp=0,offset=1")); }});
    EXPECT_EQ(SimulatedSignalText(), "square:freq=1000,vpp=0,offset=1,duty=50");
    auto square = CreateSimulatedConverter(std::make_shared<VirtualBusClock>());
    EXPECT_EQ(Sweep(*square, 10), std::vector<uint8_t>(10, 51));
    SetSimulatedSignal({});
}
