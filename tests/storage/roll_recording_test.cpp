/*
 * Runs whole rolls on a virtual clock: RunRoll samples the port backend set for the process and
 * hands blocks to a WavWriter, and the finished file is opened again and checked. One roll ends at
 * its sample limit, the other when its port fails. Each test installs its own backend before the
 * roll and restores the previous one after it, and finishes the writer before reading the file.
 * Where python3, sox or sigrok-cli are installed, they have to agree with the project's own
 * reader.
 */
#include "acquisition/port.h"
#include "acquisition/roll.h"
#include "analysis/measurements.h"
#include "platform/simulated_converter.h"
#include "recording_codes.h"
#include "storage/wav_reader.h"
#include "storage/wav_writer.h"
#include "support/fake_ppdev.h"
#include "third_party_readers.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The calibrator rolled at 10,000/s on the virtual clock into a file: the
// file holds every sample, and its readers see the 1 kHz signal.
TEST(RollRecordingTest, TheCalibratorRecordedAt10kHzReads1000HzFromTheFile) {
    // The process id keeps test processes running at the same time from writing to each other's
    // file.
    const fs::path file =
        fs::temp_directory_path() / ("zt-roll-" + std::to_string(::getpid()) + ".wav");
    // Converter and pacer share this one clock, so the calibrator's signal moves on by exactly the
    // time the pacer lets pass. With separate clocks the measured frequency would mean nothing.
    auto clock = std::make_shared<platform::VirtualBusClock>();
    auto converter = platform::CreateCalibratedConverter(clock);
    platform::PortBackend* previous = GetPortBackend();
    SetPortBackend(converter.get());

    storage::WavInfo info;
    info.sampleRate = 10'000;
    info.source = "simulated converter (1 kHz calibrator)";
    std::string error;
    auto writer = storage::WavWriter::Start(file, info, {}, &error);
    ASSERT_TRUE(writer) << error;
    platform::VirtualPacer pacer(clock);
    platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
    StopPoll stop(stopEvent);
    RollRing ring;
    RollCounters counters;
    // 30,000 samples at 10,000/s are three seconds of virtual time. Nothing signals the stop
    // event, so the limit is what ends the roll.
    const RollEnd end = RunRoll(
        {10'000, 1, 30'000}, pacer, stop, ring,
        [&](std::span<const uint8_t> block) { return writer->Append(block); }, counters, {});
    writer->Finish();
    // The backend is held as a plain pointer to an object this test owns, so the previous one goes
    // back before that object is destroyed.
    SetPortBackend(previous);
    EXPECT_EQ(end, RollEnd::kLimitReached);
    EXPECT_EQ(counters.gaps.Missed(), 0u);

    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->SampleCount(), 30'000u);
    // The second argument is the sample period in microseconds: 1,000,000 / 10,000 = 100, which
    // gives ten samples to each 1 kHz period.
    const auto m = analysis::MeasureSweep(AllCodes(*rec), 1e6 / rec->SampleRate(), 1.0);
    ASSERT_TRUE(m.frequency.Valid()) << m.frequency.reason;
    EXPECT_NEAR(m.frequency.value, 1000.0, 1.0);

    if (test_readers::Installed("/usr/bin/python3")) {
        EXPECT_EQ(test_readers::PythonWave(file).output, "30000 10000 1 1\n");
    }
    if (test_readers::Installed("/usr/bin/sox")) {
        EXPECT_EQ(test_readers::RunCommand("sox --i -s " + test_readers::Quoted(file)).output,
                  "30000\n");
    }
    if (test_readers::Installed("/usr/bin/sigrok-cli")) {
        const auto show = test_readers::RunCommand("sigrok-cli -I wav -i " +
                                                   test_readers::Quoted(file) + " --show");
        EXPECT_NE(show.output.find("Analog sample count: 30000"), std::string::npos) << show.output;
    }
    fs::remove(file);
}

// The card goes after 3000 reads, in the middle of a recording of 10,000:
// the file holds those 3000 samples and nothing after them (no zeros of the
// failed reads), its header says so, and every reader opens it.
TEST(RollRecordingTest, AFailedPortEndsTheRecordingWithExactlyTheGoodSamples) {
    const fs::path file =
        fs::temp_directory_path() / ("zt-roll-failed-" + std::to_string(::getpid()) + ".wav");
    const auto device = std::make_shared<FakePpdevDevice>();
    device->reads[platform::PpdevRequest::kReadData] = 0x5A;
    platform::PpdevOpenResult opened = platform::OpenPpdevPort("/dev/parport0", FakeIo(device));
    ASSERT_TRUE(opened.port) << opened.refusal;
    platform::PortBackend* previous = GetPortBackend();
    SetPortBackend(opened.port.get());
    // Fewer reads than the 10,000 samples asked for, so the failure comes before the limit can end
    // the roll.
    device->readsBeforeGone = 3000;

    storage::WavInfo info;
    info.sampleRate = 10'000;
    std::string error;
    auto writer = storage::WavWriter::Start(file, info, {}, &error);
    ASSERT_TRUE(writer) << error;
    platform::VirtualPacer pacer(std::make_shared<platform::VirtualBusClock>());
    platform::EventHandle stopEvent = platform::CreateEventObject(false, false);
    StopPoll stop(stopEvent, opened.port.get());
    RollRing ring;
    RollCounters counters;
    const RollEnd end = RunRoll(
        {10'000, 1, 10'000}, pacer, stop, ring,
        [&](std::span<const uint8_t> block) { return writer->Append(block); }, counters, {});
    writer->Finish();
    SetPortBackend(previous);
    EXPECT_EQ(end, RollEnd::kPortFailed);
    // A failed port is no failure of the writer: it closes a valid, shorter file and has nothing
    // to report.
    EXPECT_EQ(writer->Message(), "");
    EXPECT_EQ(writer->SamplesWritten(), 3000u);

    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    ASSERT_EQ(rec->SampleCount(), 3000u);
    const auto codes = AllCodes(*rec);
    // The size is already known to be 3000, so 3000 matches mean that no other code got in.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), uint8_t{0x5A}), 3000);
    if (test_readers::Installed("/usr/bin/python3")) {
        EXPECT_EQ(test_readers::PythonWave(file).output, "3000 10000 1 1\n");
    }
    fs::remove(file);
}

} // namespace
