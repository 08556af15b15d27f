// Recordings wider than the converter's codes: a high-resolution roll's
// 16-bit samples (codes in 256ths) and a peak-detect roll's two channels of
// low and high codes, read back, replayed as the simulated converter's
// input and loaded as a reference; and the plain 8-bit recording, which is
// byte for byte what it always was.

#include "acquisition/roll_gaps.h"
#include "storage/reference_file.h"
#include "storage/signal_input.h"
#include "storage/wav_reader.h"
#include "storage/wav_writer.h"
#include "support/scratch_folder.h"
#include "third_party_readers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kVoltsPerCode = 5.0 * 1.25 / 256.0;

storage::WavInfo Info(uint16_t bits, uint16_t channels) {
    storage::WavInfo info;
    info.sampleRate = 10'000;
    info.voltsPerCode = kVoltsPerCode;
    info.startTime = "2026-12-17T09:35:53Z";
    info.source = "simulated converter (1 kHz calibrator)";
    info.software = "Zephtora 1.3";
    info.bitsPerSample = bits;
    info.channels = channels;
    return info;
}

// Sample i of the 16-bit recording: a code in 256ths that walks the whole
// range in steps off the 8-bit grid.
uint32_t Fixed(std::size_t i) {
    return static_cast<uint32_t>(i * 37 % 65'280);
}

// Low and high codes of sample i of the two-channel recording.
uint8_t Low(std::size_t i) {
    return static_cast<uint8_t>(i * 7 % 200);
}
uint8_t High(std::size_t i) {
    return static_cast<uint8_t>(Low(i) + i % 56);
}

class WideRecordingTest : public ScratchFolderTest {
  protected:
    // Writes count frames made by frame(i) in blocks of odd sizes, with a
    // gap, and finishes.
    template <class Frame>
    fs::path Record(const char* name, const storage::WavInfo& info, std::size_t count,
                    Frame frame) {
        const fs::path file = m_folder / name;
        std::string error;
        auto writer = storage::WavWriter::Start(file, info, {}, &error);
        EXPECT_TRUE(writer) << error;
        std::vector<uint8_t> block;
        for (std::size_t i = 0; i < count; ++i) {
            frame(i, block);
            if (i % 333 == 332 || i + 1 == count) {
                EXPECT_TRUE(writer->Append(block));
                block.clear();
            }
        }
        writer->SetGaps({{100, 7}});
        writer->Finish();
        EXPECT_EQ(writer->SamplesWritten(), count);
        EXPECT_EQ(writer->Message(), "");
        return file;
    }
    fs::path HighResolution(std::size_t count) {
        return Record("hires.wav", Info(16, 1), count, [](std::size_t i, std::vector<uint8_t>& b) {
            const uint32_t sample = Fixed(i) ^ 0x8000u; // code 0 is -32768
            b.push_back(static_cast<uint8_t>(sample & 0xFF));
            b.push_back(static_cast<uint8_t>(sample >> 8));
        });
    }
    fs::path Peaks(std::size_t count) {
        return Record("peak.wav", Info(8, 2), count, [](std::size_t i, std::vector<uint8_t>& b) {
            b.push_back(Low(i));
            b.push_back(High(i));
        });
    }
};

// What a reader nobody here wrote makes of the header: frames, rate, bytes
// a sample, channels, and all the frames' bytes there.
std::string PythonWaveFormat(const fs::path& file) {
    return test_readers::RunCommand(
               "/usr/bin/python3 -c \"import sys, wave; w = wave.open(sys.argv[1]); "
               "n = w.getnframes(); print(n, w.getframerate(), w.getsampwidth(), "
               "w.getnchannels(), len(w.readframes(n)) // (w.getsampwidth() * "
               "w.getnchannels()))\" " +
               test_readers::Quoted(file))
        .output;
}

TEST_F(WideRecordingTest, HighResolutionReadsBackInVoltsToA256thOfACode) {
    constexpr std::size_t kCount = 5'001;
    const fs::path file = HighResolution(kCount);
    std::string error;
    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->BitsPerSample(), 16);
    EXPECT_EQ(rec->Channels(), 1);
    EXPECT_EQ(rec->SampleCount(), kCount);
    EXPECT_EQ(rec->SampleRate(), 10'000u);
    EXPECT_DOUBLE_EQ(rec->VoltsPerCode(), kVoltsPerCode);
    EXPECT_EQ(rec->Gaps(), (std::vector<SampleGap>{{100, 7}}));
    std::vector<float> values(kCount);
    std::vector<uint8_t> codes(kCount);
    ASSERT_EQ(rec->ReadValues(0, kCount, values.data()).count, kCount);
    ASSERT_EQ(rec->ReadCodes(0, kCount, codes.data()).count, kCount);
    std::vector<float> pairs(2 * kCount);
    ASSERT_EQ(rec->ReadPairs(0, kCount, pairs.data()).count, kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(pairs[2 * i], values[i]) << i;
        EXPECT_EQ(pairs[2 * i + 1], values[i]) << i;
        const double code = Fixed(i) / 256.0;
        EXPECT_NEAR(values[i] * kVoltsPerCode, code * kVoltsPerCode, kVoltsPerCode / 256) << i;
        EXPECT_EQ(codes[i], Fixed(i) >> 8) << i;
    }
    if (test_readers::Installed("/usr/bin/python3")) {
        EXPECT_EQ(PythonWaveFormat(file), "5001 10000 2 1 5001\n");
    }
}

TEST_F(WideRecordingTest, PeakDetectIsTwoChannelsOfLowAndHighCodes) {
    constexpr std::size_t kCount = 2'000;
    const fs::path file = Peaks(kCount);
    std::string error;
    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->BitsPerSample(), 8);
    EXPECT_EQ(rec->Channels(), 2);
    EXPECT_EQ(rec->SampleCount(), kCount);
    EXPECT_EQ(rec->Gaps(), (std::vector<SampleGap>{{100, 7}}));
    std::vector<float> values(kCount);
    std::vector<float> pairs(2 * kCount);
    std::vector<uint8_t> codes(kCount);
    ASSERT_EQ(rec->ReadValues(0, kCount, values.data()).count, kCount);
    ASSERT_EQ(rec->ReadPairs(0, kCount, pairs.data()).count, kCount);
    ASSERT_EQ(rec->ReadCodes(0, kCount, codes.data()).count, kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        // The middle of low and high: rounded down as a code, exact as a value.
        EXPECT_EQ(codes[i], (Low(i) + High(i)) / 2) << i;
        EXPECT_EQ(values[i], (Low(i) + High(i)) / 2.0f) << i;
        EXPECT_EQ(pairs[2 * i], Low(i)) << i;
        EXPECT_EQ(pairs[2 * i + 1], High(i)) << i;
    }
    // Part of it, from the middle: the pairs of those samples alone.
    ASSERT_EQ(rec->ReadPairs(1'999, 5, pairs.data()).count, 1u);
    EXPECT_EQ(pairs[0], Low(1'999));
    EXPECT_EQ(pairs[1], High(1'999));
    if (test_readers::Installed("/usr/bin/python3")) {
        EXPECT_EQ(PythonWaveFormat(file), "2000 10000 1 2 2000\n");
    }
}

// The replayed recording keeps its fractions of a code: sample i's volts
// from i / rate on.
TEST_F(WideRecordingTest, AHighResolutionRecordingIsReplayedWithItsFractions) {
    constexpr std::size_t kCount = 3'000;
    const fs::path file = HighResolution(kCount);
    std::string why;
    const auto signal = storage::LoadSignal("wav:" + file.string(), &why);
    ASSERT_TRUE(signal) << why;
    auto input = signal->makeInput();
    for (std::size_t i = 0; i < kCount; i += 7) {
        const int64_t ns = static_cast<int64_t>(i) * 100'000 + 50'000; // 10,000/s
        EXPECT_NEAR(input->VoltsAt(ns), Fixed(i) / 256.0 * kVoltsPerCode, 1e-12) << i;
    }
}

TEST_F(WideRecordingTest, AHighResolutionRecordingLoadsAsAReferenceInItsVolts) {
    constexpr std::size_t kCount = 3'000;
    const fs::path file = HighResolution(kCount);
    std::string error;
    const auto reference = storage::LoadReferenceFile(file, &error);
    ASSERT_TRUE(reference) << error;
    ASSERT_EQ(reference->volts.size(), kCount);
    EXPECT_NEAR(reference->samplePeriodUs, 100.0, 1e-9);
    for (std::size_t i = 0; i < kCount; ++i)
        EXPECT_NEAR(reference->volts[i], Fixed(i) / 256.0 * kVoltsPerCode, kVoltsPerCode / 256)
            << i;
}

// FNV-1a over the file's bytes.
uint64_t Fingerprint(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The 8-bit mono recording of a Normal roll is the very file it always was:
// header, codes, pad byte and gap labels, byte for byte (the fingerprint of
// the file this recording made before the wider ones existed).
TEST_F(WideRecordingTest, AnEightBitRecordingIsTheSameFileAsBefore) {
    const fs::path file =
        Record("codes.wav", Info(8, 1), 1'001, [](std::size_t i, std::vector<uint8_t>& b) {
            b.push_back(static_cast<uint8_t>(i * 7));
        });
    const std::string bytes = ReadWholeFile(file);
    EXPECT_EQ(bytes.size(), 1'500u);
    EXPECT_EQ(Fingerprint(bytes), 0x55875662559eb7ecull);
}

} // namespace
