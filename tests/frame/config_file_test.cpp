/*
 * Exercises saving the settings to a small binary file, loading them back, deciding whether a save
 * is due at exit, and toggling the options behind it. The settings live partly in a document
 * object and partly in process-wide globals, so the fixture resets the globals around each test
 * and redirects message boxes into a list. Tests mostly collect the settings into a record, encode
 * it and compare the bytes, which covers the encoded fields in one comparison. Saves and loads use
 * a bare file name, so the current directory has to be the test's own folder before either runs.
 */
#include "frame/config_file.h"

#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "platform/message_box.h"
#include "resources/ids.h"
#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// One message box the program raised during a test. The strings are held by value because the
// handler is given references.
struct ShownBox {
    std::string text;
    std::string caption;
    unsigned type;
};

// Every test runs in a private folder that is its current directory, so the
// bare file name the program uses lands there.
class ConfigFileTest : public ::testing::Test {
  protected:
    // The globals and the current directory belong to the process, not to the fixture, so both are
    // put into a known state here. The old directory has to be read before the change, or TearDown
    // could not return to it.
    void SetUp() override {
        ResetProcessSettings();
        m_previousDirectory = fs::current_path();
        // The random suffix keeps test processes that run side by side from sharing a folder,
        // where they would see each other's files.
        m_directory = fs::temp_directory_path() /
                      ("zephtora-cfg-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_directory);
        fs::current_path(m_directory);
        // The handler captures this fixture, so it must not stay installed after the fixture is
        // gone; TearDown clears it. It answers OK at once, so a failing save can be tested without
        // a user.
        platform::SetMessageBoxHandler(
            [this](void*, const std::string& text, const std::string& caption, unsigned type) {
                // Boxes are appended in the order they were shown, so the size of the list is also
                // the number of boxes.
                m_boxes.push_back({text, caption, type});
                return platform::kIdOk;
            });
    }

    void TearDown() override {
        platform::SetMessageBoxHandler({});
        // The process leaves the folder before it is deleted, so that it does not end up standing
        // in a directory that no longer exists.
        fs::current_path(m_previousDirectory);
        fs::remove_all(m_directory);
        ResetProcessSettings();
    }

    // Opening for output truncates, so an existing file is replaced whole. An empty vector still
    // creates a file of length zero, which the zero-length case below relies on.
    static void WriteFile(const fs::path& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // A file that cannot be opened reads as an empty vector rather than as an error, so a
    // comparison with nonempty expected bytes also fails when the file is missing.
    static Bytes ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Copies the encoded record into a growable vector, the type ReadFile returns, so that tests
    // can append to it or compare it with a file directly.
    static Bytes AsBytes(const ConfigBytes& bytes) { return Bytes(bytes.begin(), bytes.end()); }

    // Counts the direct entries of the current directory, whatever their names: files, folders and
    // links count one apiece. A leftover temporary is therefore noticed without knowing what it
    // was called.
    static std::size_t EntriesHere() {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("."))
            ++count;
        return count;
    }

    // A record unlike the defaults in every field, all values in range.
    static ConfigRecord DistinctRecord() {
        ConfigRecord r;
        // This and the sample count below stay under the caps applied on load, 50 and 1,000,000.
        // Larger values would come back changed and break the round trip.
        r.nWaitCycles = 42;
        r.bStartWithDemo = 0;
        r.nSampleCount = 987'654;
        r.nTriggerLevel = -123'456;
        r.nTriggerMode = 2;
        r.nTriggerSlope = 0;
        r.nTimeBasePos = 2000;
        r.nYBasePos = 0xFFFF;
        r.nCorrectionPos = 250;
        r.bSaveConfigOnExit = 0;
        // A flag byte that is neither 0 nor 1 shows whether the byte itself is stored, since a
        // flag normalised to true would come back as 1.
        r.bMeasureSpeedAtStart = 7;
        r.fSamplePeriod = 2.7182817f;
        r.fTimeBase = 0.025f;
        // The two extremes and -1 use the sign bit and the full 32 bits, so a cursor that is
        // narrowed or treated as unsigned does not survive the trip.
        r.nCursor1 = INT_MAX;
        r.nCursor2 = INT_MIN;
        r.nCursor3 = -1;
        return r;
    }

    // Constructed with the fixture, before SetUp runs, so the reset of the globals there does not
    // touch its fields.
    CScopeDoc m_doc;
    std::vector<ShownBox> m_boxes;
    fs::path m_directory;
    // Where the process stood before the test; TearDown goes back there.
    fs::path m_previousDirectory;
};

// The bytes are spelled out by hand instead of taken from the encoder, so a change to field order,
// width or byte order fails here even if writer and reader change together. Such a change would
// make existing files unreadable.
TEST_F(ConfigFileTest, FreshStartWritesTheDefaultsInFileOrderLittleEndian) {
    // What the sliders show at their factors of 1.0, and a measured 3 us.
    g_nTimeBasePos = 50;
    g_nYBasePos = 10;
    g_nCorrectionPos = 50;
    m_doc.m_fSamplePeriod = 3.0f;

    ASSERT_TRUE(SaveConfiguration(m_doc));

    // The fields are packed without padding: the demo flag fills offset 2 and the sample count
    // starts at offset 3. For byte order, 6000 is 0x1770 and is stored as 70 17 00 00, and 409 is
    // 0x199, stored as 99 01 00 00. The total is 47 bytes.
    const Bytes expected = {
        0x01, 0x00,             // wait cycles 1
        0x01,                   // start with demo
        0x70, 0x17, 0x00, 0x00, // 6000 samples
        0x1A, 0x00, 0x00, 0x00, // trigger level 26
        0x01, 0x00, 0x00, 0x00, // software trigger
        0x01, 0x00, 0x00, 0x00, // rising slope
        0x32, 0x00,             // time-base slider 50
        0x0A, 0x00,             // Y-base slider 10
        0x32, 0x00,             // correction slider 50
        0x01,                   // save config when exit
        0x01,                   // measure speed at start
        0x00, 0x00, 0x40, 0x40, // 3.0f us per sample
        0x00, 0x00, 0x80, 0x3F, // 1.0f pixel per sample
        0x99, 0x01, 0x00, 0x00, // cursor 1 at 409
        0x52, 0x00, 0x00, 0x00, // cursor 2 at 82
        0x00, 0x00, 0x00, 0x00, // zero cursor at 0
    };
    EXPECT_EQ(ReadFile(kConfigFileName), expected);
    // A successful save marks the settings as matching the file, and it does so without showing a
    // box.
    EXPECT_EQ(g_bConfigClean, 1);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ConfigFileTest, WriteThenReadReproducesEveryFieldBitForBit) {
    ApplyConfiguration(DistinctRecord(), m_doc);
    ASSERT_TRUE(SaveConfiguration(m_doc));
    const Bytes written = ReadFile(kConfigFileName);

    // Without this reset the globals would still hold the saved values, and a load that ignored
    // them would pass. The second document serves the same purpose for the fields kept there.
    ResetProcessSettings();
    CScopeDoc reloaded;
    ASSERT_TRUE(LoadConfiguration(reloaded));

    const ConfigRecord r = CollectConfiguration(reloaded);
    EXPECT_EQ(r.nWaitCycles, 42);
    EXPECT_EQ(r.bStartWithDemo, 0);
    EXPECT_EQ(r.nSampleCount, 987'654u);
    EXPECT_EQ(r.nTriggerLevel, -123'456);
    EXPECT_EQ(r.nTriggerMode, 2);
    EXPECT_EQ(r.nTriggerSlope, 0);
    EXPECT_EQ(r.nTimeBasePos, 2000);
    EXPECT_EQ(r.nYBasePos, 0xFFFF);
    EXPECT_EQ(r.nCorrectionPos, 250);
    EXPECT_EQ(r.bSaveConfigOnExit, 0);
    EXPECT_EQ(r.bMeasureSpeedAtStart, 7);
    // Comparing bit patterns is stricter than comparing values, so even a change in the last bit
    // of the mantissa shows up.
    EXPECT_EQ(std::bit_cast<uint32_t>(r.fSamplePeriod), std::bit_cast<uint32_t>(2.7182817f));
    EXPECT_EQ(std::bit_cast<uint32_t>(r.fTimeBase), std::bit_cast<uint32_t>(0.025f));
    EXPECT_EQ(r.nCursor1, INT_MAX);
    EXPECT_EQ(r.nCursor2, INT_MIN);
    EXPECT_EQ(r.nCursor3, -1);
    EXPECT_EQ(g_bConfigClean, 1);

    // Saving what was loaded must give the same file again, so repeated cycles of load and save do
    // not drift.
    ASSERT_TRUE(SaveConfiguration(reloaded));
    EXPECT_EQ(ReadFile(kConfigFileName), written);
}

// A first start has no file, so this is an ordinary case: the load returns false, shows no box and
// leaves the clean flag at 0, since the settings match no file.
TEST_F(ConfigFileTest, MissingFileChangesNothing) {
    const Bytes before = AsBytes(EncodeConfiguration(CollectConfiguration(m_doc)));
    EXPECT_FALSE(LoadConfiguration(m_doc));
    EXPECT_EQ(AsBytes(EncodeConfiguration(CollectConfiguration(m_doc))), before);
    EXPECT_EQ(g_bConfigClean, 0);
    EXPECT_TRUE(m_boxes.empty());
}

// Here the name exists but cannot be read. That has to be told apart from an empty file, which
// counts as a successful load in the zero-length case further down.
TEST_F(ConfigFileTest, UnreadableFileChangesNothing) {
    fs::create_directory(kConfigFileName); // opens, but yields no bytes
    const Bytes before = AsBytes(EncodeConfiguration(CollectConfiguration(m_doc)));
    EXPECT_FALSE(LoadConfiguration(m_doc));
    EXPECT_EQ(AsBytes(EncodeConfiguration(CollectConfiguration(m_doc))), before);
    EXPECT_EQ(g_bConfigClean, 0);
}

TEST_F(ConfigFileTest, BytesBeyondTheRecordAreIgnored) {
    Bytes file = AsBytes(EncodeConfiguration(DistinctRecord()));
    const Bytes record = file;
    // Six extra bytes make the file longer than a record. The load still succeeds and sets the
    // clean flag, so a longer file is not taken for a damaged one.
    file.insert(file.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0xFF});
    WriteFile(kConfigFileName, file);

    ASSERT_TRUE(LoadConfiguration(m_doc));
    EXPECT_EQ(AsBytes(EncodeConfiguration(CollectConfiguration(m_doc))), record);
    EXPECT_EQ(g_bConfigClean, 1);
}

TEST_F(ConfigFileTest, CutFieldTakesTheBytesPresentAsItsLowOrderBytes) {
    // Stored as 40 42 0F 00. The single byte 07 in the file replaces the 40, giving 07 42 0F 00,
    // which is 0x000F4207 or 999,943. The result must stay at or below the cap of 1,000,000 to be
    // seen unchanged, so a file byte above 0x40 would not do here.
    m_doc.m_nSampleCount = 1'000'000; // 0x000F4240
    // wait cycles, the demo byte, then one byte of the sample count
    WriteFile(kConfigFileName, {0x05, 0x00, 0x00, 0x07});

    ASSERT_TRUE(LoadConfiguration(m_doc));
    EXPECT_EQ(g_nWaitCycles, 5);
    EXPECT_EQ(g_bStartWithDemo, 0);
    EXPECT_EQ(m_doc.m_nSampleCount, 0x000F4207u);
    EXPECT_EQ(m_doc.m_nTriggerLevel, 26); // past the end: kept
    EXPECT_EQ(g_bConfigClean, 1);
}

// A file of every length up to the full record sets exactly the bytes it
// covers: the settings afterwards read as the old record with the file's
// bytes laid over its start.
class ShortConfigFileTest : public ConfigFileTest,
                            public ::testing::WithParamInterface<std::size_t> {};

// Overlays the first bytes of one encoded record on another and expects the load to do the same,
// including where the cut falls inside a field. The comparison works because each such mixture is
// still in range and is not corrected on load.
TEST_P(ShortConfigFileTest, SetsTheFieldsItCoversAndKeepsTheRest) {
    const std::size_t length = GetParam();
    ConfigRecord old = CollectConfiguration(m_doc);
    // A positive, finite period keeps the mixtures valid. Its bytes are 00 00 40 40; with one byte
    // of the new value they read 54 00 40 40, a float slightly above 3.0.
    old.fSamplePeriod = 3.0f;
    ApplyConfiguration(old, m_doc);
    const Bytes oldBytes = AsBytes(EncodeConfiguration(old));
    const Bytes fileBytes = AsBytes(EncodeConfiguration(DistinctRecord()));

    // At length 0 this writes an empty file, and the load below still has to succeed and set the
    // clean flag.
    WriteFile(kConfigFileName, Bytes(fileBytes.begin(), fileBytes.begin() + length));
    ASSERT_TRUE(LoadConfiguration(m_doc));

    // Starts at the full record size, so the tail that the file does not reach keeps the old
    // bytes.
    Bytes expected = oldBytes;
    std::copy_n(fileBytes.begin(), length, expected.begin());
    EXPECT_EQ(AsBytes(EncodeConfiguration(CollectConfiguration(m_doc))), expected);
    EXPECT_EQ(g_bConfigClean, 1);
}

// Range leaves out its end value, so the + 1 is what brings in the complete record. Together with
// 0 that makes kConfigFileSize + 1 cases.
INSTANTIATE_TEST_SUITE_P(EveryLength, ShortConfigFileTest,
                         ::testing::Range<std::size_t>(0, kConfigFileSize + 1));

// Names a parameterised case after its table entry.
template <class Case> std::string LabelOf(const ::testing::TestParamInfo<Case>& param) {
    // Works for a case type with a label member. GoogleTest needs the names within one suite to be
    // unique and made of letters, digits or underscores, so labels must not contain spaces or
    // punctuation.
    return param.param.label;
}

// One value placed in the file and the check made after loading it. The rules differ by field:
// wait cycles and sample count are capped, an unknown trigger mode becomes 1, and an unusable
// float leaves the previous value in place. Zero is rejected for the time base but accepted for
// the sample period.
struct RangeCase {
    const char* label;
    // Plain function pointers are enough because the lambdas in the table capture nothing.
    void (*write)(ConfigRecord&);
    // Receives the document, but wait cycles and slider positions are checked through their
    // globals.
    void (*expect)(const CScopeDoc&);
};

// The document before each load holds 1.0 as time base and 4.5 as period.
const RangeCase kRangeCases[] = {
    {"ZeroWaitCyclesKept", [](ConfigRecord& r) { r.nWaitCycles = 0; },
     [](const CScopeDoc&) { EXPECT_EQ(g_nWaitCycles.load(), 0); }},
    {"WaitCyclesAtSliderEndKept", [](ConfigRecord& r) { r.nWaitCycles = 50; },
     [](const CScopeDoc&) { EXPECT_EQ(g_nWaitCycles.load(), 50); }},
    {"WaitCyclesAboveSliderEndCapped", [](ConfigRecord& r) { r.nWaitCycles = 51; },
     [](const CScopeDoc&) { EXPECT_EQ(g_nWaitCycles.load(), 50); }},
    {"HugeWaitCyclesCapped", [](ConfigRecord& r) { r.nWaitCycles = 65535; },
     [](const CScopeDoc&) { EXPECT_EQ(g_nWaitCycles.load(), 50); }},
    {"SampleCountAtLimitKept", [](ConfigRecord& r) { r.nSampleCount = 1'000'000; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_nSampleCount, 1'000'000u); }},
    {"SampleCountAboveLimitCapped", [](ConfigRecord& r) { r.nSampleCount = 1'000'001; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_nSampleCount, 1'000'000u); }},
    {"HugeSampleCountCapped", [](ConfigRecord& r) { r.nSampleCount = 0xFFFFFFFFu; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_nSampleCount, 1'000'000u); }},
    {"ZeroSampleCountKept", [](ConfigRecord& r) { r.nSampleCount = 0; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_nSampleCount, 0u); }},
    {"TriggerOffKept", [](ConfigRecord& r) { r.nTriggerMode = 0; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_nTriggerMode, 0); }},
    {"HardwareTriggerKept", [](ConfigRecord& r) { r.nTriggerMode = 2; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_nTriggerMode, 2); }},
    {"TriggerModeThreeBecomesSoftware", [](ConfigRecord& r) { r.nTriggerMode = 3; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_nTriggerMode, 1); }},
    {"NegativeTriggerModeBecomesSoftware", [](ConfigRecord& r) { r.nTriggerMode = INT_MIN; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_nTriggerMode, 1); }},
    {"AnySlopeKept", [](ConfigRecord& r) { r.nTriggerSlope = -7; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_nTriggerSlope, -7); }},
    {"SliderPositionsLeftToTheSliders", [](ConfigRecord& r) { r.nYBasePos = 60000; },
     [](const CScopeDoc&) { EXPECT_EQ(g_nYBasePos, 60000); }},
    {"ZeroTimeBaseKeepsThePrevious", [](ConfigRecord& r) { r.fTimeBase = 0.0f; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_fTimeBase, 1.0f); }},
    {"NegativeTimeBaseKeepsThePrevious", [](ConfigRecord& r) { r.fTimeBase = -2.0f; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_fTimeBase, 1.0f); }},
    {"NaNTimeBaseKeepsThePrevious",
     [](ConfigRecord& r) { r.fTimeBase = std::numeric_limits<float>::quiet_NaN(); },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_fTimeBase, 1.0f); }},
    {"InfiniteTimeBaseKeepsThePrevious",
     [](ConfigRecord& r) { r.fTimeBase = std::numeric_limits<float>::infinity(); },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_fTimeBase, 1.0f); }},
    {"ZeroSamplePeriodKept", [](ConfigRecord& r) { r.fSamplePeriod = 0.0f; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_fSamplePeriod, 0.0f); }},
    {"NegativeSamplePeriodKeepsThePrevious", [](ConfigRecord& r) { r.fSamplePeriod = -3.0f; },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_fSamplePeriod, 4.5f); }},
    {"NaNSamplePeriodKeepsThePrevious",
     [](ConfigRecord& r) { r.fSamplePeriod = std::numeric_limits<float>::quiet_NaN(); },
     [](const CScopeDoc& d) { EXPECT_EQ(d.m_fSamplePeriod, 4.5f); }},
};

class ConfigRangeTest : public ConfigFileTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ConfigRangeTest, ValueReadIsBroughtIntoRange) {
    // 4.5 differs from the periods the cases write, so a kept previous value can be told from an
    // accepted one.
    m_doc.m_fSamplePeriod = 4.5f;
    // The record is a copy: the case changes the copy and the file, while the document keeps its
    // earlier values for the load to fall back on.
    ConfigRecord file = CollectConfiguration(m_doc);
    GetParam().write(file);
    WriteFile(kConfigFileName, AsBytes(EncodeConfiguration(file)));

    ASSERT_TRUE(LoadConfiguration(m_doc));
    GetParam().expect(m_doc);
}

INSTANTIATE_TEST_SUITE_P(Values, ConfigRangeTest, ::testing::ValuesIn(kRangeCases),
                         LabelOf<RangeCase>);

TEST_F(ConfigFileTest, SaveReplacesALongerOldFileWithExactlyTheRecord) {
    // 60 bytes are more than the 47 of a record. Writing over the start without truncating would
    // leave 13 bytes of 0xAA behind, and the comparison would fail on the length.
    WriteFile(kConfigFileName, Bytes(60, 0xAA));
    ASSERT_TRUE(SaveConfiguration(m_doc));
    EXPECT_EQ(ReadFile(kConfigFileName), AsBytes(EncodeConfiguration(CollectConfiguration(m_doc))));
    EXPECT_FALSE(fs::exists("zephtora.cfg.tmp"));
}

// A save that has to fail. The target is relative to the test's folder, and prepare runs with that
// folder current, so it may create entries by bare name.
struct SaveFailureCase {
    const char* label;
    const char* target;
    void (*prepare)();
    // The system's English wording for the error, looked for inside the message. A case therefore
    // depends on the platform's error texts.
    const char* reason;
};

// The first case needs no preparation, because the missing parent folder is the obstacle. In the
// second a directory already occupies the file's name.
const SaveFailureCase kSaveFailures[] = {
    {"DirectoryDoesNotExist", "no-such-dir/zephtora.cfg", [] {}, "No such file or directory"},
    {"TargetIsADirectory", "zephtora.cfg", [] { fs::create_directory("zephtora.cfg"); },
     "Is a directory"},
};

class ConfigSaveFailureTest : public ConfigFileTest,
                              public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(ConfigSaveFailureTest, OldFileStaysAndTheUserIsToldWhichFileAndWhy) {
    GetParam().prepare();
    // What stands at the target is recorded after prepare and before the save; afterwards there
    // would be nothing left to compare with.
    const bool oldIsFile = fs::is_regular_file(GetParam().target);
    const bool oldIsDirectory = fs::is_directory(GetParam().target);
    const Bytes old = oldIsFile ? ReadFile(GetParam().target) : Bytes{};

    EXPECT_FALSE(SaveConfiguration(m_doc, GetParam().target));

    // A failed save must not mark the settings as written, or the change would no longer count as
    // pending at exit.
    EXPECT_EQ(g_bConfigClean, 0);
    if (oldIsFile) {
        EXPECT_EQ(ReadFile(GetParam().target), old);
    }
    EXPECT_EQ(fs::is_directory(GetParam().target), oldIsDirectory);
    // This has to be an ASSERT: with no box shown, the checks below would index an empty vector.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Zephtora");
    // The program was given a relative name, but the message must show the full path, so the user
    // can find the file without knowing the current directory.
    EXPECT_NE(m_boxes[0].text.find((m_directory / GetParam().target).string()), std::string::npos)
        << m_boxes[0].text;
    EXPECT_NE(m_boxes[0].text.find(GetParam().reason), std::string::npos) << m_boxes[0].text;
}

TEST_P(ConfigSaveFailureTest, NoTemporaryFileIsLeftBehind) {
    GetParam().prepare();
    // Counted after prepare, so that a directory it creates is in both numbers and does not look
    // like a leftover.
    const std::size_t before = EntriesHere();
    SaveConfiguration(m_doc, GetParam().target);
    EXPECT_EQ(EntriesHere(), before);
}

INSTANTIATE_TEST_SUITE_P(Obstacles, ConfigSaveFailureTest, ::testing::ValuesIn(kSaveFailures),
                         LabelOf<SaveFailureCase>);

// A link planted under the name the save once used for its temporary file
// would have turned the save into a write to whatever it names.
TEST_F(ConfigFileTest, APlantedLinkIsNeverWrittenThrough) {
    WriteFile("victim.txt", Bytes{'k', 'e', 'e', 'p'});
    WriteFile(kConfigFileName, Bytes(47, 0xAA));
    // The link's target is relative and is resolved from the folder holding the link, so it leads
    // to the victim file next to it.
    fs::create_symlink("victim.txt", "zephtora.cfg.tmp");
    ASSERT_TRUE(SaveConfiguration(m_doc));
    EXPECT_EQ(ReadFile("victim.txt"), (Bytes{'k', 'e', 'e', 'p'}));
    // Moving the planted link into place would also leave the victim's bytes alone, but the
    // settings file would then be a link, so this is checked separately.
    EXPECT_FALSE(fs::is_symlink(kConfigFileName));
    EXPECT_EQ(ReadFile(kConfigFileName), AsBytes(EncodeConfiguration(CollectConfiguration(m_doc))));
    // The victim, the settings file and the planted link: the save neither removes the link nor
    // leaves a file of its own.
    EXPECT_EQ(EntriesHere(), 3u);
}

// The disk fills after the first bytes: the old file stays whole, no
// temporary is left, and the user is told why.
TEST_F(ConfigFileTest, ASaveThatFailsHalfwayKeepsTheOldFile) {
    // As long as a real record but with other contents, so a partial overwrite shows in the bytes
    // even though the length would match.
    const Bytes old(47, 0xAA);
    WriteFile(kConfigFileName, old);
    // Starts as true, so the check below can pass only through the value the save returned.
    bool saved = true;
    {
        // 20 bytes are fewer than the 47 of a record, so the write is cut off partway. The inner
        // block ends the object's life before the checks that follow.
        FileSizeLimit limit(20);
        // If the limit were not in force, the save would simply succeed and the failure path would
        // go untested.
        ASSERT_TRUE(limit.Active());
        saved = SaveConfiguration(m_doc);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(kConfigFileName), old);
    EXPECT_EQ(EntriesHere(), 1u);
    EXPECT_EQ(g_bConfigClean, 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("File too large"), std::string::npos) << m_boxes[0].text;
}

// An existing file keeps its permissions, and a linked one stays a link.
TEST_F(ConfigFileTest, ASaveKeepsTheModeAndTheLinkOfTheFile) {
    WriteFile("real.cfg", Bytes(47, 0xAA));
    // Mode 0640 differs from the 0644 a new file gets under the common umask of 022, so a
    // replacement created with default permissions is noticed.
    fs::permissions("real.cfg",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.cfg", kConfigFileName);
    ASSERT_TRUE(SaveConfiguration(m_doc));
    // Renaming a new file over this name would replace the link itself and leave real.cfg with its
    // old bytes. The save has to reach the file behind the link.
    EXPECT_TRUE(fs::is_symlink(kConfigFileName));
    EXPECT_EQ(ReadFile("real.cfg"), AsBytes(EncodeConfiguration(CollectConfiguration(m_doc))));
    EXPECT_EQ(fs::status("real.cfg").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// One state of the program at exit: the option as the file has it, the option as it stands now,
// the clean flag, and the expected answer.
struct DueAtExitCase {
    const char* label;
    uint8_t optionStored; // as read from the file, or the start's value
    uint8_t optionNow;
    uint8_t clean;
    bool due;
};

class DueAtExitTest : public ConfigFileTest, public ::testing::WithParamInterface<DueAtExitCase> {};

// A save is due when the option is on and something changed, or when the file still says on but
// the option is now off. Without the second rule the switch-off would be lost, and the next start
// would read the option as on again.
TEST_P(DueAtExitTest, WritesChangesWhileOnAndOnceMoreWhenSwitchedOff) {
    const DueAtExitCase& c = GetParam();
    g_bSaveConfigOnExit = c.optionStored;
    WriteFile(kConfigFileName, AsBytes(EncodeConfiguration(CollectConfiguration(m_doc))));
    // The load has to come before the two assignments below: it tells the program which option
    // value the file holds, and it sets the clean flag to 1, which would overwrite the value of
    // the case.
    ASSERT_TRUE(LoadConfiguration(m_doc));
    g_bSaveConfigOnExit = c.optionNow;
    g_bConfigClean = c.clean;
    EXPECT_EQ(IsConfigurationDueAtExit(), c.due);
    if (c.due) {
        // Once written, the file knows the option: nothing more is due.
        ASSERT_TRUE(SaveConfiguration(m_doc));
        EXPECT_FALSE(IsConfigurationDueAtExit());
    }
}

// The numbers stand for stored, now and clean. With 1, 0, 1 nothing else changed, yet a save is
// due because the file disagrees about the option. With 0, 1, 1 none is due, as switching on does
// not count as a change by itself.
const DueAtExitCase kDueAtExitCases[] = {
    {"OnAndChanged", 1, 1, 0, true},          {"OnAndClean", 1, 1, 1, false},
    {"OffAndChanged", 0, 0, 0, false},        {"SwitchedOffAndOtherwiseClean", 1, 0, 1, true},
    {"SwitchedOffAndChanged", 1, 0, 0, true}, {"SwitchedOnAndClean", 0, 1, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DueAtExitTest, ::testing::ValuesIn(kDueAtExitCases),
                         LabelOf<DueAtExitCase>);

// Pairs a menu command with the global byte it controls, so the test can set and read that byte
// without going through the functions under test.
struct OptionCase {
    int commandId;
    uint8_t* option;
};

class OptionToggleTest : public ConfigFileTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionToggleTest, FlipsBetweenZeroAndOneAndLeavesTheCleanFlag) {
    const auto [id, option] = GetParam();
    ASSERT_TRUE(IsOptionCommand(id));
    // Runs with both values of the flag, because a toggle that forced it to 0 or to 1 would go
    // unnoticed with just one of them.
    for (const uint8_t clean : {uint8_t{0}, uint8_t{1}}) {
        g_bConfigClean = clean;
        *option = 1;
        EXPECT_TRUE(IsOptionChecked(id));
        OnToggleOption(id);
        EXPECT_EQ(*option, 0);
        EXPECT_FALSE(IsOptionChecked(id));
        OnToggleOption(id);
        EXPECT_EQ(*option, 1);
        *option = 0x80; // any nonzero byte from a file counts as on
        EXPECT_TRUE(IsOptionChecked(id));
        OnToggleOption(id);
        // The result must be exactly 0. Flipping the lowest bit of 0x80 would give 0x81, which
        // still counts as on, so the toggle has to go by zero or nonzero.
        EXPECT_EQ(*option, 0);
        EXPECT_EQ(g_bConfigClean, clean);
    }
}

// These cases have no label, so GoogleTest numbers them.
INSTANTIATE_TEST_SUITE_P(
    Commands, OptionToggleTest,
    ::testing::Values(OptionCase{ids::ID_OPTION_SAVE_ON_EXIT, &g_bSaveConfigOnExit},
                      OptionCase{ids::ID_OPTION_START_DEMO, &g_bStartWithDemo},
                      OptionCase{ids::ID_OPTION_MEASURE_SPEED, &g_bMeasureSpeedAtStart}));

// For a foreign id the query functions answer false and the toggle does nothing. The three option
// bytes are part of the encoded record, so comparing it before and after would show a wrong
// toggle.
TEST_F(ConfigFileTest, OtherCommandIdsAreNoOptions) {
    const Bytes before = AsBytes(EncodeConfiguration(CollectConfiguration(m_doc)));
    for (const int id : {32785, 32787, 32791}) {
        EXPECT_FALSE(IsOptionCommand(id));
        EXPECT_FALSE(IsOptionChecked(id));
        OnToggleOption(id);
    }
    EXPECT_EQ(AsBytes(EncodeConfiguration(CollectConfiguration(m_doc))), before);
}

} // namespace
