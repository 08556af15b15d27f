// The simulated converter's signals made from their descriptions: a WAV
// recording replayed (its rate, its scale, looping), what cannot be
// replayed, and every signal's sweep on the virtual clock exported as CSV and
// measured by NumPy (signal_checks.py).

#include "storage/signal_input.h"

#include "analysis/sweep_csv.h"
#include "platform/lpt1_registers.h"
#include "platform/simulated_converter.h"
#include "storage/wav_writer.h"
#include "support/scratch_folder.h"
#include "third_party_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Three bus cycles a conversion, as the capture loop at one wait cycle.
constexpr double kSamplePeriodUs = 3.0;

std::vector<uint8_t> Sweep(platform::SimulatedConverter& port, std::size_t count) {
    std::vector<uint8_t> codes(count);
    port.Out(platform::kLpt1Control, 0xFF);
    for (uint8_t& code : codes) {
        port.Out(platform::kLpt1Control, 0xFE);
        code = port.In(platform::kLpt1Data);
        port.Out(platform::kLpt1Control, 0xFF);
    }
    return codes;
}

class SignalInputTest : public ScratchFolderTest {
  protected:
    // Codes at the given rate and scale, through the recording's own writer.
    fs::path Record(const char* name, const std::vector<uint8_t>& codes, uint32_t rate,
                    double voltsPerCode = 5.0 / 256.0) {
        const fs::path file = m_folder / name;
        storage::WavInfo info;
        info.sampleRate = rate;
        info.voltsPerCode = voltsPerCode;
        std::string error;
        auto writer = storage::WavWriter::Start(file, info, {}, &error);
        EXPECT_TRUE(writer) << error;
        if (writer) {
            writer->Append(codes);
            writer->Finish();
            EXPECT_EQ(writer->Message(), "");
        }
        return file;
    }

    std::unique_ptr<platform::SimulatedConverter> Converter(const std::string& signal) {
        std::string why;
        const auto loaded = storage::LoadSignal(signal, &why);
        EXPECT_TRUE(loaded) << signal << ": " << why;
        std::unique_ptr<platform::AnalogInput> input =
            loaded && loaded->makeInput ? loaded->makeInput() : nullptr;
        if (!input)
            return platform::CreateCalibratedConverter(
                std::make_shared<platform::VirtualBusClock>());
        return std::make_unique<platform::SimulatedConverter>(
            std::make_shared<platform::VirtualBusClock>(), std::move(input));
    }

    void ExportSweep(const std::string& signal, const char* name, std::size_t count) {
        const std::vector<uint8_t> codes = Sweep(*Converter(signal), count);
        std::ofstream out(m_folder / (std::string(name) + ".csv"), std::ios::binary);
        analysis::WriteSweepCsv(
            [&out](std::string_view piece) {
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                return bool(out);
            },
            {codes, kSamplePeriodUs, 1.0, {}});
    }
};

TEST_F(SignalInputTest, ARecordingIsReplayedAtItsRateInItsVoltsAndLoops) {
    // Four samples at 1 kHz on a scale of 0.04 V a code.
    const fs::path file = Record("four.wav", {10, 20, 30, 40}, 1000, 0.04);
    std::string why;
    const auto signal = storage::LoadSignal("wav:" + file.string(), &why);
    ASSERT_TRUE(signal) << why;
    EXPECT_EQ(signal->text, "wav:" + file.string());
    auto input = signal->makeInput();
    struct Case {
        int64_t ns;
        double volts;
        bool ack;
    };
    const Case cases[] = {
        {0, 0.4, true},
        {999'999, 0.4, true},
        {1'000'000, 0.8, true},
        {2'500'000, 1.2, false},
        {3'999'999, 1.6, false},
        {4'000'000, 0.4, true},                      // again
        {4'000'000'000'000 + 3'000'000, 1.6, false}, // after more than an hour
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(input->VoltsAt(c.ns), c.volts, 1e-12) << c.ns;
        EXPECT_EQ(input->AckAt(c.ns), c.ack) << c.ns;
    }
    // noise=V and seed=N apply to a recording too.
    const auto noisy = storage::LoadSignal("wav:" + file.string() + ",noise=0.5,seed=1", &why);
    ASSERT_TRUE(noisy) << why;
    EXPECT_NE(noisy->makeInput()->VoltsAt(0), 0.4);
}

TEST_F(SignalInputTest, WhatCannotBeReplayedIsNamed) {
    std::ofstream(m_folder / "text.wav") << "not a recording";
    const fs::path empty = Record("empty.wav", {}, 1000);
    struct Case {
        std::string signal;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"wav:" + (m_folder / "missing.wav").string(), "missing.wav"},
        {"wav:" + (m_folder / "text.wav").string(), "text.wav"},
        {"wav:" + empty.string(), "holds no samples"},
        {"sine:freq=x", "freq wants"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(storage::LoadSignal(c.signal, &why)) << c.signal;
        EXPECT_NE(why.find(c.named), std::string::npos) << c.signal << " -> " << why;
    }
}

TEST_F(SignalInputTest, ThePlainCalibratorIsChosenAsNoSignalAtAll) {
    for (const char* text : {"calibrator", "calibrator:"}) {
        const auto signal = storage::LoadSignal(text, nullptr);
        ASSERT_TRUE(signal) << text;
        EXPECT_EQ(signal->text, "") << text;
        EXPECT_FALSE(signal->makeInput) << text;
    }
    EXPECT_EQ(storage::ChosenSignalText("calibrator"), "");
    EXPECT_EQ(storage::ChosenSignalText("calibrator:noise=0.1"), "calibrator:noise=0.1");
    EXPECT_EQ(storage::ChosenSignalText("sine:freq=5"), "sine:freq=5,vpp=4,offset=2.5");
}

// Each signal's sweep on the exact clock, its CSV measured by NumPy: the
// frequency, amplitude and offset asked for, the duty, the noise's RMS, the
// clipping at the rails, the UART text decoded, a recording replayed.
TEST_F(SignalInputTest, SweepsMeasuredByNumPyShowWhatWasAskedFor) {
    if (!test_readers::Installed("/usr/bin/python3"))
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    // 0.1 s of sine:freq=200,vpp=2,offset=2 at 20 kHz, as the converter
    // would have recorded it; it loops seamlessly (20 whole periods).
    std::vector<uint8_t> recorded(2000);
    for (std::size_t i = 0; i < recorded.size(); ++i)
        recorded[i] = platform::SimulatedConverter::CodeFor(
            2.0 + std::sin(2.0 * std::numbers::pi * 200.0 * static_cast<double>(i) / 20000.0));
    const fs::path file = Record("sine.wav", recorded, 20000);

    ExportSweep("sine:freq=1000,vpp=3,offset=2", "sine", 30000);
    ExportSweep("square:freq=2500,vpp=2,offset=3,duty=30", "square", 30000);
    ExportSweep("triangle:freq=500,vpp=4,offset=2.5", "triangle", 30000);
    ExportSweep("sine:freq=1000,vpp=2,offset=2.5,noise=0.1,seed=3", "noisy_sine", 30000);
    ExportSweep("sine:freq=1000,vpp=8,offset=2.5", "clipped", 30000);
    ExportSweep("uart:text=Zephtora, 8N1!,baud=9600,vpp=3.3,offset=0.5", "uart", 60000);
    ExportSweep("wav:" + file.string(), "wav", 60000);

    const auto result =
        test_readers::RunCommand("/usr/bin/python3 " + test_readers::Quoted(ZT_SIGNAL_CHECKS) +
                                 " --core " + test_readers::Quoted(m_folder));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("all checks passed"), std::string::npos) << result.output;
}

} // namespace
