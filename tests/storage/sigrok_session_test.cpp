/*
 * Builds sigrok session archives in memory and unpacks them with libzip, so the layout is checked
 * by a reader other than the code that wrote it. Members turns an archive into a map from name to
 * bytes, and FloatAt takes single voltages out of a chunk. The remaining tests cover the limits of
 * the sample rate and an export that cannot be written.
 */
#include "storage/sigrok_session.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include <zip.h>

namespace {

using namespace storage;

// Every member of the archive by name, read back with libzip.
std::map<std::string, std::string> Members(const std::string& archive) {
    std::map<std::string, std::string> members;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip neither copies nor frees it, so the archive
    // string must outlive the open zip.
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    zip_t* zip =
        source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    EXPECT_NE(zip, nullptr) << zip_error_strerror(&error);
    if (!zip) {
        // Only a successful open takes over the source, so after a failed one it is freed here.
        // Freeing a null source does nothing.
        zip_source_free(source);
        zip_error_fini(&error);
        return members;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, i, 0, &stat);
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, i, 0);
        EXPECT_EQ(zip_fread(file, bytes.data(), stat.size), static_cast<zip_int64_t>(stat.size));
        zip_fclose(file);
        members[stat.name] = bytes;
    }
    zip_close(zip);
    zip_error_fini(&error);
    return members;
}

float FloatAt(const std::string& chunk, std::size_t index) {
    const auto* p = reinterpret_cast<const unsigned char*>(chunk.data()) + index * 4;
    // Puts the four bytes together as little-endian on whatever host: 00 00 A0 40 becomes
    // 0x40A00000, which is 5.0f. The top byte is widened to unsigned first, since shifting it as
    // an int could reach the sign bit.
    const uint32_t bits = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(SigrokSessionTest, HoldsVersionMetadataAndVoltsInChunks) {
    // Three samples more than one chunk holds force a second, short chunk. The last code, 64,
    // lands there at index 2.
    std::vector<uint8_t> codes(kSessionChunkSamples + 3, 0);
    codes[1] = 128;
    codes[2] = 255;
    codes[kSessionChunkSamples + 2] = 64;
    std::string why;
    const auto archive = BuildSigrokSession({codes, 4.0, 2.0}, why);
    ASSERT_TRUE(archive) << why;
    const auto members = Members(*archive);
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members.at("version"), "2");
    const std::string& metadata = members.at("metadata");
    EXPECT_NE(metadata.find("[device 1]\n"), std::string::npos);
    EXPECT_NE(metadata.find("samplerate=250000 Hz\n"), std::string::npos);
    EXPECT_NE(metadata.find("total analog=1\n"), std::string::npos);
    EXPECT_NE(metadata.find("analog1=CH1\n"), std::string::npos);
    const std::string& first = members.at("analog-1-1-1");
    const std::string& second = members.at("analog-1-1-2");
    ASSERT_EQ(first.size(), kSessionChunkSamples * 4);
    ASSERT_EQ(second.size(), 3u * 4);
    // code x 5 V x correction / 256, with a correction of 2.
    EXPECT_FLOAT_EQ(FloatAt(first, 0), 0.0f);
    EXPECT_FLOAT_EQ(FloatAt(first, 1), 5.0f);
    EXPECT_FLOAT_EQ(FloatAt(first, 2), 255 * 10.0f / 256);
    // 64 x 10 / 256 = 2.5 V, so the scale also holds past the chunk boundary.
    EXPECT_FLOAT_EQ(FloatAt(second, 2), 2.5f);
}

TEST(SigrokSessionTest, AnEmptySweepHasNoChunk) {
    std::string why;
    const auto archive = BuildSigrokSession({{}, 1.0, 1.0}, why);
    ASSERT_TRUE(archive) << why;
    EXPECT_EQ(Members(*archive).size(), 2u);
}

TEST(SigrokSessionTest, SampleRateIsWholeHertzAndNeverZero) {
    EXPECT_EQ(SessionSampleRate(1.0), 1'000'000u);
    // 1,000,000 / 3 = 333,333.3, given as whole hertz.
    EXPECT_EQ(SessionSampleRate(3.0), 333'333u);
    EXPECT_EQ(SessionSampleRate(0.0), 1u);
    EXPECT_EQ(SessionSampleRate(-2.0), 1u);
    EXPECT_EQ(SessionSampleRate(std::nan("")), 1u);
    // A period of 1e9 us would be 0.001 Hz. It gives 1 and not 0, as do the zero, negative and NaN
    // periods above.
    EXPECT_EQ(SessionSampleRate(1e9), 1u);
}

TEST(SigrokSessionTest, AFailedWriteNamesTheFileAndLeavesNothing) {
    // A folder that does not exist.
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / "zephtora-no-such-folder-for-sigrok" / "sweep.sr";
    const std::vector<uint8_t> codes(10, 1);
    const SessionResult result = ExportSigrokSession(target, {codes, 1.0, 1.0});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(target.string()), std::string::npos) << result.error;
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
