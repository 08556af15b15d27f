#include "storage/wav_reader.h"

#include "pipe_guard.h"
#include "recording_codes.h"
#include "storage/wav_writer.h"
#include "support/scratch_folder.h"
#include "third_party_readers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class WavReaderTest : public ScratchFolderTest {
  protected:
    // A file written by Python's wave module: another program's WAV.
    fs::path PythonFile(int width, int channels, const std::string& frames) {
        if (!test_readers::Installed("/usr/bin/python3"))
            return {};
        const fs::path file = m_folder / "other.wav";
        // The frames come as a Python expression in the script's arguments.
        std::string command = "/usr/bin/python3 -c \"import sys, wave; "
                              "w = wave.open(sys.argv[1], 'wb'); "
                              "w.setnchannels(int(sys.argv[2])); w.setsampwidth(int(sys.argv[3])); "
                              "w.setframerate(44100); w.writeframes(eval(sys.argv[4])); "
                              "w.close()\" ";
        command += test_readers::Quoted(file);
        command += ' ';
        command += std::to_string(channels);
        command += ' ';
        command += std::to_string(width);
        command += " \"";
        command += frames;
        command += '"';
        const auto result = test_readers::RunCommand(command);
        EXPECT_EQ(result.status, 0) << result.output;
        return file;
    }
};

TEST_F(WavReaderTest, AnotherProgramsFilesShowOnTheFiveVoltScale) {
    struct Case {
        int width;
        std::string frames;
        std::vector<uint8_t> codes;
    };
    const std::vector<Case> cases = {
        {1, "bytes([0, 128, 255])", {0, 128, 255}},
        // Signed 16-bit: the top byte, offset to unsigned.
        {2,
         "b''.join(v.to_bytes(2, 'little', signed=True) for v in (-32768, 0, 32767, 256))",
         {0, 128, 255, 129}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const fs::path file = PythonFile(c.width, 1, c.frames);
        if (file.empty())
            GTEST_SKIP() << "no /usr/bin/python3";
        std::string error;
        auto rec = storage::WavRecording::Open(file, &error);
        ASSERT_TRUE(rec) << error;
        EXPECT_FALSE(rec->HasScale());
        EXPECT_DOUBLE_EQ(rec->VoltsPerCode(), 5.0 / 256.0);
        EXPECT_EQ(rec->SampleRate(), 44100u);
        EXPECT_EQ(rec->BitsPerSample(), 8 * c.width);
        ASSERT_EQ(rec->SampleCount(), c.codes.size());
        std::vector<uint8_t> codes(c.codes.size());
        EXPECT_EQ(rec->ReadCodes(0, codes.size() + 5, codes.data()).count, codes.size());
        EXPECT_EQ(codes, c.codes);
    }
}

TEST_F(WavReaderTest, WhatCannotBeShownIsRefusedWithTheReason) {
    std::string error;
    EXPECT_FALSE(storage::WavRecording::Open(m_folder / "absent.wav", &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    std::ofstream(m_folder / "text.wav") << "hello, this is no WAV file";
    EXPECT_FALSE(storage::WavRecording::Open(m_folder / "text.wav", &error));
    EXPECT_NE(error.find("not a WAV file"), std::string::npos) << error;

    // Two channels are a peak-detect recording's low and high; three are
    // nothing of ours.
    const fs::path three = PythonFile(1, 3, "bytes(9)");
    if (three.empty())
        GTEST_SKIP() << "no /usr/bin/python3";
    EXPECT_FALSE(storage::WavRecording::Open(three, &error));
    EXPECT_NE(error.find("mono or two-channel 8- or 16-bit PCM"), std::string::npos) << error;
}

// A header that states more than the file holds (a copy cut short) shows what
// is there instead of reading past the end.
TEST_F(WavReaderTest, AFileCutShortShowsWhatItHolds) {
    const fs::path file = PythonFile(1, 1, "bytes(range(200))");
    if (file.empty())
        GTEST_SKIP() << "no /usr/bin/python3";
    fs::resize_file(file, fs::file_size(file) - 50);
    std::string error;
    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->SampleCount(), 150u);
    EXPECT_EQ(AllCodes(*rec).back(), 149);
}

// Open Recording on a pipe (or a link to one) must not wait for a writer that
// may never come, and a device is no recording: both are refused with the
// writer's words, at once.
TEST_F(WavReaderTest, APipeOrADeviceIsRefusedWithoutWaiting) {
    const fs::path pipe = m_folder / "pipe.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink(pipe, m_folder / "to-pipe.wav");
    for (const fs::path& file : {pipe, m_folder / "to-pipe.wav", fs::path("/dev/null")}) {
        SCOPED_TRACE(file.string());
        std::string error;
        std::unique_ptr<storage::WavRecording> rec;
        EXPECT_TRUE(
            FinishesWithoutWaiting([&] { rec = storage::WavRecording::Open(file, &error); }, pipe));
        EXPECT_FALSE(rec);
        EXPECT_EQ(error, file.string() + ": it is not a regular file");
    }
}

// Another program cuts the file short while it is on view (or records over it
// where it cannot replace it): the next read returns what remains and says so
// once, and the recording stays readable. Read from a mapping, the same look
// ended the process with SIGBUS.
TEST_F(WavReaderTest, AFileCutShortWhileOnViewReadsWhatRemainsAndSaysSoOnce) {
    storage::WavInfo info;
    info.sampleRate = 1000;
    const uint64_t header = storage::WavDataOffset(info);
    struct Case {
        uint64_t keptBytes; // of the data; below 0: into the header
        int64_t cutIntoHeader;
        uint64_t first;
        std::size_t expected;
        const char* remains;
    };
    const std::vector<Case> cases = {
        {4000, 0, 0, 4000, "4000 samples (4.000 s) remain"},
        {4000, 0, 6000, 0, "4000 samples (4.000 s) remain"},
        {0, 10, 0, 0, "no samples remain"},
    };
    std::vector<uint8_t> ramp(10'000);
    std::iota(ramp.begin(), ramp.end(), uint8_t{0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        const fs::path file = m_folder / "rec.wav";
        std::string error;
        {
            auto writer = storage::WavWriter::Start(file, info, {}, &error);
            ASSERT_TRUE(writer) << error;
            ASSERT_TRUE(writer->Append(ramp));
            writer->Finish();
        }
        auto rec = storage::WavRecording::Open(file, &error);
        ASSERT_TRUE(rec) << error;
        ASSERT_EQ(rec->SampleCount(), 10'000u);
        fs::resize_file(file, header + c.keptBytes - static_cast<uint64_t>(c.cutIntoHeader));

        std::vector<uint8_t> out(10'000);
        const storage::CodeRead read = rec->ReadCodes(c.first, out.size(), out.data());
        EXPECT_EQ(read.count, c.expected);
        EXPECT_EQ(read.problem,
                  file.string() + ": the file was cut short while on view; " + c.remains + ".");
        EXPECT_EQ(rec->SampleCount(), c.keptBytes);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(read.count),
                               ramp.begin() + static_cast<long>(c.first)));
        // Said once: what remains reads as any recording.
        const storage::CodeRead again = rec->ReadCodes(0, out.size(), out.data());
        EXPECT_EQ(again.problem, "");
        EXPECT_EQ(again.count, c.keptBytes);
        EXPECT_EQ(AllCodes(*rec), std::vector<uint8_t>(
                                      ramp.begin(), ramp.begin() + static_cast<long>(c.keptBytes)));
    }
}

} // namespace
