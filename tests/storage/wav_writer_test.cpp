/*
 * Records known codes through WavWriter into a scratch folder and checks what is on the disk, read
 * back through WavRecording and, where they are installed, by Python, sox and sigrok-cli. In the
 * plain case a test calls Start, appends blocks in order, finishes, and then looks at the count,
 * the message and the file. A code depends on its position in the recording alone, so a file that
 * stopped early can still be compared with the pattern at its own length. The header update
 * callback lets tests follow the writer's thread or hold it at a known point. Other tests bring on
 * a full queue, a file size limit, a killed process and targets that are no regular files.
 */
#include "storage/wav_reader.h"

#include "pipe_guard.h"
#include "recording_codes.h"
#include "storage/wav_writer.h"
#include "support/scratch_folder.h"
#include "third_party_readers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <numeric>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_readers::Installed;
using test_readers::Quoted;
using test_readers::RunCommand;

// The size checks pass a fresh TestInfo() to WavDataOffset, so it must equal the info the file was
// recorded with; that is why the values are constants.
storage::WavInfo TestInfo(uint32_t rate = 10'000) {
    storage::WavInfo info;
    info.sampleRate = rate;
    // Differs on purpose from 5.0 / 256.0, the scale the reader gives a file that states none, so
    // a scale lost on the way would show.
    info.voltsPerCode = 5.0 * 1.25 / 256.0;
    info.startTime = "2026-12-17T09:35:53Z";
    info.source = "simulated converter (1 kHz calibrator)";
    info.software = "Zephtora 1.3";
    return info;
}

// The codes of samples from to from + count - 1, so that blocks made with a running offset join
// into one pattern. The step of 7 shares no factor with 256: neighbours differ and the pattern
// repeats after 256 samples. Sample 37, for example, is 259, stored as 3.
std::vector<uint8_t> Ramp(std::size_t count, std::size_t from = 0) {
    std::vector<uint8_t> codes(count);
    for (std::size_t i = 0; i < count; ++i)
        codes[i] = static_cast<uint8_t>((from + i) * 7);
    return codes;
}

class WavFileTest : public ScratchFolderTest {
  protected:
    // Writes the blocks and finishes; the file's path.
    fs::path Record(const std::vector<std::size_t>& blocks, storage::WavWriterOptions options = {},
                    storage::WavInfo info = TestInfo()) {
        // The name is fixed, so a second call within a test records over the first file unless
        // that was removed.
        const fs::path file = m_folder / "rec.wav";
        std::string error;
        auto writer = storage::WavWriter::Start(file, info, std::move(options), &error);
        EXPECT_TRUE(writer) << error;
        std::size_t done = 0;
        for (std::size_t size : blocks) {
            // The offset carries the pattern across blocks: for {999, 2} the second block holds
            // samples 999 and 1000, and the whole equals Ramp(1001).
            EXPECT_TRUE(writer->Append(Ramp(size, done)));
            done += size;
        }
        // Must come before the checks below: the codes are written on the writer's thread, and the
        // count is final once that is done.
        writer->Finish();
        EXPECT_EQ(writer->SamplesWritten(), done);
        EXPECT_EQ(writer->Message(), "");
        return file;
    }
};

// Block sizes of every kind: none, odd (a pad byte), many small, larger than a
// single write of the writer thread.
TEST_F(WavFileTest, WhatIsWrittenReadsBackWithItsInformation) {
    // The totals are 0, 1, 1'001, 18'500 and 3'000'001. Braces list block sizes, so {999, 2} is
    // two blocks, while the parentheses make 500 blocks of 37.
    const std::vector<std::vector<std::size_t>> cases = {
        {}, {1}, {999, 2}, std::vector<std::size_t>(500, 37), {3'000'001}};
    for (const auto& blocks : cases) {
        const std::size_t total = std::accumulate(blocks.begin(), blocks.end(), std::size_t{0});
        SCOPED_TRACE(total);
        const fs::path file = Record(blocks);
        std::string error;
        auto rec = storage::WavRecording::Open(file, &error);
        ASSERT_TRUE(rec) << error;
        EXPECT_EQ(rec->SampleCount(), total);
        EXPECT_EQ(rec->SampleRate(), 10'000u);
        EXPECT_EQ(rec->BitsPerSample(), 8);
        EXPECT_TRUE(rec->HasScale());
        EXPECT_DOUBLE_EQ(rec->VoltsPerCode(), 5.0 * 1.25 / 256.0);
        EXPECT_EQ(rec->StartTime(), "2026-12-17T09:35:53Z");
        EXPECT_EQ(rec->Source(), "simulated converter (1 kHz calibrator)");
        EXPECT_EQ(rec->Software(), "Zephtora 1.3");
        const std::vector<uint8_t> expected = Ramp(total);
        EXPECT_EQ(AllCodes(*rec), expected);
        // Exact for the odd totals as well: the file ends with its last code, with no pad byte
        // after it.
        EXPECT_EQ(fs::file_size(file), storage::WavDataOffset(TestInfo()) + total);
    }
}

TEST_F(WavFileTest, ThirdPartyReadersAcceptTheFile) {
    const fs::path file = Record({12'345, 20'000});
    if (Installed("/usr/bin/python3")) {
        const auto wave = test_readers::PythonWave(file);
        EXPECT_EQ(wave.status, 0) << wave.output;
        // Frames, rate, bytes per sample and channels, where 32345 is 12'345 + 20'000.
        EXPECT_EQ(wave.output, "32345 10000 1 1\n");
    }
    if (Installed("/usr/bin/sox")) {
        const auto samples = RunCommand("sox --i -s " + Quoted(file));
        EXPECT_EQ(samples.output, "32345\n");
        const auto rate = RunCommand("sox --i -r " + Quoted(file));
        EXPECT_EQ(rate.output, "10000\n");
    } else {
        // GTEST_SKIP returns from the test, so sigrok-cli is asked only where sox is installed
        // too; the Python checks have run by then.
        GTEST_SKIP() << "sox is not installed";
    }
    if (Installed("/usr/bin/sigrok-cli")) {
        const auto show = RunCommand("sigrok-cli -I wav -i " + Quoted(file) + " --show");
        EXPECT_EQ(show.status, 0) << show.output;
        EXPECT_NE(show.output.find("Analog sample count: 32345"), std::string::npos) << show.output;
        EXPECT_EQ(show.output.find("unprocessed"), std::string::npos) << show.output;
    } else {
        GTEST_SKIP() << "sigrok-cli is not installed";
    }
}

TEST_F(WavFileTest, PastTheSizeLimitTheFileTurnsIntoRf64) {
    storage::WavWriterOptions options;
    // The first block stays below this limit and the second takes the total to 6001, so the
    // recording crosses it after it has begun.
    options.rf64Threshold = 4000; // instead of 4 GiB
    const fs::path file = Record({3000, 3001}, options);
    std::ifstream in(file, std::ios::binary);
    char id[4];
    in.read(id, 4);
    // A RIFF size field has 32 bits and cannot count past 4 GiB; RF64 is the form of the file with
    // 64-bit sizes.
    EXPECT_EQ(std::string(id, 4), "RF64");
    std::string error;
    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->SampleCount(), 6001u);
    EXPECT_EQ(AllCodes(*rec), Ramp(6001));
    if (!Installed("/usr/bin/sox"))
        GTEST_SKIP() << "sox is not installed";
    EXPECT_EQ(RunCommand("sox --i -s " + Quoted(file)).output, "6001\n");
}

TEST_F(WavFileTest, AnOverflowingQueueStopsTheRecordingWithAMessage) {
    const fs::path file = m_folder / "rec.wav";
    storage::WavWriterOptions options;
    // The refused block is one code larger than the whole queue, so the outcome does not depend on
    // how much of the first 600 the writer's thread has already taken out.
    options.queueBytes = 1000;
    std::string error;
    auto writer = storage::WavWriter::Start(file, TestInfo(), options, &error);
    ASSERT_TRUE(writer) << error;
    EXPECT_TRUE(writer->Append(Ramp(600)));
    EXPECT_FALSE(writer->Append(Ramp(1001))); // never fits
    EXPECT_TRUE(writer->Stopped());
    EXPECT_FALSE(writer->Append(Ramp(1))); // no silent gap: nothing after the stop
    writer->Finish();
    EXPECT_NE(writer->Message().find("did not keep up"), std::string::npos) << writer->Message();
    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    // Stopping drops what was refused, not what was accepted: the 600 codes of the first block are
    // still in the file.
    EXPECT_EQ(rec->SampleCount(), 600u);
}

TEST_F(WavFileTest, AFileSizeLimitStopsAtAWholeBlockWithAValidFile) {
    const fs::path file = m_folder / "rec.wav";
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with EFBIG instead, whose text is the "File too large" expected below.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    std::string error;
    auto writer = storage::WavWriter::Start(file, TestInfo(), {}, &error);
    ASSERT_TRUE(writer) << error;
    struct rlimit small = saved;
    // Only the soft limit is lowered; a process without privileges could not raise a lowered hard
    // limit again.
    small.rlim_cur = 300'000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::size_t offered = 0;
    // Append returns false once the writer has stopped. The bound on offered ends the loop even if
    // that never happens.
    while (writer->Append(Ramp(1000, offered)) && offered < 10'000'000) {
        offered += 1000;
        // The writer meets the limit on its own time; give it that time.
        if (offered % 100'000 == 0)
            std::this_thread::yield();
    }
    // Finish has to come before the limit and the signal handler are restored: with the default
    // handler back, a late write past the limit would end the test process.
    writer->Finish();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(writer->Stopped());
    const std::string message = writer->Message();
    // A full queue would end the loop above as well; the text proves that the file size limit did
    // it.
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    // Needed beside the block check below, which a count of 0 would pass.
    EXPECT_GT(rec->SampleCount(), 0u);
    EXPECT_LE(fs::file_size(file), 300'000u);
    EXPECT_EQ(rec->SampleCount() % storage::kWavWriteBlock, 0u);
    EXPECT_EQ(rec->SampleCount(), writer->SamplesWritten());
    // No part of a block is left behind the last counted sample, so the file's length and its
    // stated count agree.
    EXPECT_EQ(fs::file_size(file), storage::WavDataOffset(TestInfo()) + rec->SampleCount());
    const std::vector<uint8_t> expected = Ramp(rec->SampleCount());
    EXPECT_EQ(AllCodes(*rec), expected);
    if (Installed("/usr/bin/python3")) {
        const auto wave = test_readers::PythonWave(file);
        EXPECT_EQ(wave.status, 0) << wave.output;
    }
}

// A recording process killed outright leaves a file that opens with at least
// what the last header update stated.
TEST_F(WavFileTest, AKilledRecorderLeavesAFileWithTheLastUpdatesSamples) {
    const fs::path file = m_folder / "rec.wav";
    // Carries the sample count of each header update from the child to the parent.
    int updates[2];
    ASSERT_EQ(::pipe(updates), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(updates[0]);
        storage::WavWriterOptions options;
        options.headerIntervalMs = 10;
        options.onHeaderUpdate = [fd = updates[1]](uint64_t samples) {
            (void)!::write(fd, &samples, sizeof samples);
        };
        std::string error;
        auto writer = storage::WavWriter::Start(file, TestInfo(), options, &error);
        if (!writer)
            ::_exit(3);
        // The child never leaves this loop by itself and so never runs on into the rest of the
        // test; the parent's SIGKILL ends it.
        for (std::size_t done = 0;; done += 500) {
            writer->Append(Ramp(500, done));
            ::usleep(1000);
        }
    }
    ::close(updates[1]);
    // Waits for two updates that state samples; those stating 0 are read and not counted. If the
    // child exits early, read returns 0 and the assertion fails instead of waiting, because the
    // parent has closed its own write end.
    uint64_t stated = 0;
    for (int seen = 0; seen < 2;) {
        uint64_t samples = 0;
        ASSERT_EQ(::read(updates[0], &samples, sizeof samples),
                  static_cast<ssize_t>(sizeof samples));
        if (samples > 0) {
            stated = samples;
            ++seen;
        }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(updates[0]);
    // Shows that the child was still recording when the signal came, and had not exited with a
    // status of its own.
    ASSERT_TRUE(WIFSIGNALED(status));

    if (Installed("/usr/bin/python3")) {
        const auto wave = test_readers::PythonWave(file);
        ASSERT_EQ(wave.status, 0) << wave.output;
        // stoull stops at the first space, so this is the frame count alone. The child may have
        // written more between its last report and the kill, hence at least and not equal.
        EXPECT_GE(std::stoull(wave.output), stated) << wave.output;
    }
    std::string error;
    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_GE(rec->SampleCount(), stated);
}

// A recording open for viewing (mapped) while a new one is made under its
// name, through a link or directly: the view keeps its samples (emptying the
// file under the mapping would end the process at the next look), the new
// recording is whole, the link stays a link and the file keeps its mode.
TEST_F(WavFileTest, RecordingOverAFileOnViewLeavesTheViewItsSamples) {
    const fs::path file = Record({5000});
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    fs::create_symlink("rec.wav", m_folder / "link.wav");
    // The first round records under the file's own name, the second through the link; both look at
    // the file itself for the result.
    for (const fs::path& name : {file, m_folder / "link.wav"}) {
        SCOPED_TRACE(name.filename().string());
        std::string error;
        auto onView = storage::WavRecording::Open(file, &error);
        ASSERT_TRUE(onView) << error;
        auto writer = storage::WavWriter::Start(name, TestInfo(), {}, &error);
        ASSERT_TRUE(writer) << error;
        // A hundred codes of 9, unlike the ramp in both length and content, so the old and the new
        // recording cannot be mistaken for each other.
        ASSERT_TRUE(writer->Append(std::vector<uint8_t>(100, 9)));
        writer->Finish();
        const std::vector<uint8_t> ramp = Ramp(5000);
        EXPECT_EQ(AllCodes(*onView), ramp);
        auto recorded = storage::WavRecording::Open(file, &error);
        ASSERT_TRUE(recorded) << error;
        EXPECT_EQ(recorded->SampleCount(), 100u);
        EXPECT_TRUE(fs::is_symlink(m_folder / "link.wav"));
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // The next round views the ramp again.
        fs::remove(file);
        // The file was removed, so this creates a new one, and its mode has to be set again for
        // the next round's check. The link dangles in between and is valid again afterwards.
        Record({5000});
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    }
}

TEST_F(WavFileTest, AnUnwritablePathIsRefusedWithItsReason) {
    std::string error;
    auto writer =
        storage::WavWriter::Start(m_folder / "missing" / "rec.wav", TestInfo(), {}, &error);
    EXPECT_FALSE(writer);
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    // The system's reason does not contain this word, so finding it shows that the message names
    // the path too.
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// A pipe or a device is no place for a recording: refused at once with the
// writer's words (an open of a pipe without a reader used to wait for good),
// and left as it was.
TEST_F(WavFileTest, APipeOrADeviceIsRefusedWithoutWaitingAndStaysAsItWas) {
    const fs::path pipe = m_folder / "pipe.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const fs::path& target : {pipe, fs::path("/dev/null")}) {
        SCOPED_TRACE(target.string());
        std::string error;
        std::unique_ptr<storage::WavWriter> writer;
        EXPECT_TRUE(FinishesWithoutWaiting(
            [&] { writer = storage::WavWriter::Start(target, TestInfo(), {}, &error); }, pipe));
        EXPECT_FALSE(writer);
        EXPECT_EQ(error, "Cannot create " + target.string() + ": it is not a regular file");
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // The pipe is the one entry, so the refused start left no file of its own in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

// A new recording takes the old one's name only once its first samples are
// on the disk: until then the old file is there as it was.
TEST_F(WavFileTest, TheOldRecordingStaysUntilTheNewOneHasStarted) {
    const fs::path file = m_folder / "rec.wav";
    std::ofstream(file, std::ios::binary) << "an older recording";
    std::promise<void> firstUpdate;
    std::atomic<bool> told{false};
    storage::WavWriterOptions options;
    options.onHeaderUpdate = [&](uint64_t samples) {
        // Updates come repeatedly, and a second set_value would throw. An update with 0 samples
        // fails the first condition and leaves told unset, so it does not use up the one signal.
        if (samples > 0 && !told.exchange(true))
            firstUpdate.set_value();
    };
    std::string error;
    auto writer = storage::WavWriter::Start(file, TestInfo(), options, &error);
    ASSERT_TRUE(writer) << error;
    // Start alone has not touched the old file, though the writer is already running.
    EXPECT_EQ(ReadWholeFile(file), "an older recording");
    ASSERT_TRUE(writer->Append(Ramp(100)));
    firstUpdate.get_future().wait();
    writer->Finish();
    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(AllCodes(*rec), Ramp(100));
    // One entry: the new recording has taken the name and nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

// The window's end of a recording: the last flush and the syncs run on the
// writer's thread, so asking for the end returns while they are still under
// way, and the end is told once the file is complete.
TEST_F(WavFileTest, FinishingInTheBackgroundReturnsBeforeTheLastSync) {
    const fs::path file = m_folder / "rec.wav";
    std::atomic<bool> finishing{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    storage::WavWriterOptions options;
    // Once finishing is set, a header update blocks here until the gate opens, which holds the
    // writer's thread in the middle of its end.
    options.onHeaderUpdate = [&](uint64_t) {
        if (finishing)
            released.wait(); // the disk is slow today
    };
    std::string error;
    auto writer = storage::WavWriter::Start(file, TestInfo(), options, &error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->Append(Ramp(5000)));
    // The test and the rescue thread may both open the gate, and a second set_value on the promise
    // would throw.
    std::once_flag once;
    const auto openGate = [&] { std::call_once(once, [&] { release.set_value(); }); };
    // Should the end wait for the disk after all, this lets it go on.
    std::thread rescue([&] {
        if (released.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            openGate();
    });
    std::promise<void> ended;
    // Set only now, so that updates during the recording pass freely and the one at the end is
    // held.
    finishing = true;
    writer->FinishInBackground([&ended] { ended.set_value(); });
    std::future<void> end = ended.get_future();
    // A wait of zero only polls: the call has returned, yet the end has not been told.
    EXPECT_EQ(end.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    openGate();
    // The gate is open by now, so the rescue thread returns at once and not after its ten seconds.
    rescue.join();
    end.wait();
    EXPECT_EQ(writer->Message(), "");
    // The callback refers to ended, which is declared after the writer and would be destroyed
    // before it; the writer goes first this way.
    writer.reset();
    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->SampleCount(), 5000u);
}

} // namespace
