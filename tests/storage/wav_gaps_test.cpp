// The gaps of a recording (late conversions filled with the last good code)
// as a reader that knows only the RIFF layout sees them: labelled cue
// ranges after the data, the counts in the INFO list; and as our reader and
// Python's wave module read the file.

#include "storage/wav_reader.h"
#include "storage/wav_writer.h"
#include "support/scratch_folder.h"
#include "third_party_readers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A small RIFF reader of our own, written from the layout: a chunk is a
// four-character id, a 32-bit little-endian size and a body padded to an
// even length; "RIFF" and "LIST" bodies begin with a form type and hold
// chunks.
struct Chunk {
    std::string id;
    uint64_t at = 0; // of the body, in the file
    std::string body;
};

uint32_t U32At(const std::string& bytes, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

uint16_t U16At(const std::string& bytes, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) |
                                 (static_cast<uint8_t>(bytes.at(at + 1)) << 8));
}

// The chunks in bytes[from, to); fails the test on a chunk that runs past
// its container.
std::vector<Chunk> Chunks(const std::string& bytes, std::size_t from, std::size_t to,
                          uint64_t base = 0) {
    std::vector<Chunk> chunks;
    std::size_t at = from;
    while (at + 8 <= to) {
        const uint32_t size = U32At(bytes, at + 4);
        EXPECT_LE(at + 8 + size, to) << bytes.substr(at, 4);
        if (at + 8 + size > to)
            break;
        chunks.push_back({bytes.substr(at, 4), base + at + 8, bytes.substr(at + 8, size)});
        at += 8 + size + (size % 2);
    }
    EXPECT_EQ(at, to) << "bytes left over after the last chunk";
    return chunks;
}

const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& id,
                  const std::string& form = {}) {
    for (const Chunk& c : chunks)
        if (c.id == id && (form.empty() || c.body.compare(0, 4, form) == 0))
            return &c;
    return nullptr;
}

std::string ZeroTerminated(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

struct ReadCue {
    uint32_t position = 0;
    uint32_t sample = 0;
    std::string label;
    uint32_t length = 0;
    std::string purpose;
};

storage::WavInfo TestInfo() {
    storage::WavInfo info;
    info.sampleRate = 10'000;
    info.startTime = "2026-12-17T09:35:53Z";
    info.source = "simulated converter (1 kHz calibrator)";
    info.software = "Zephtora test";
    return info;
}

class WavGapsTest : public ScratchFolderTest {
  protected:
    fs::path Record(std::size_t samples, std::vector<SampleGap> gaps) {
        const fs::path file = m_folder / "rec.wav";
        std::string error;
        auto writer = storage::WavWriter::Start(file, TestInfo(), {}, &error);
        EXPECT_TRUE(writer) << error;
        std::vector<uint8_t> codes(samples);
        for (std::size_t i = 0; i < samples; ++i)
            codes[i] = static_cast<uint8_t>(i * 7);
        EXPECT_TRUE(writer->Append(codes));
        writer->SetGaps(std::move(gaps));
        writer->Finish();
        EXPECT_EQ(writer->Message(), "");
        return file;
    }
};

// Gaps within the samples, one running past the last sample (cut at it) and
// one after it (left out); an even and an odd number of samples (the data's
// pad byte before the chunks that follow it).
TEST_F(WavGapsTest, GapsAreLabelledCueRangesAfterTheDataAndCountedInTheInfo) {
    for (const std::size_t samples : {1'000u, 1'001u}) {
        SCOPED_TRACE(samples);
        const fs::path file = Record(samples, {{10, 158}, {500, 1}, {995, 20}, {2'000, 5}});
        const std::vector<SampleGap> kept = {{10, 158}, {500, 1}, {995, samples - 995}};
        const uint64_t missed = 158 + 1 + (samples - 995);

        const std::string bytes = ReadWholeFile(file);
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(U32At(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(bytes.substr(8, 4), "WAVE");
        const std::vector<Chunk> top = Chunks(bytes, 12, bytes.size());
        std::vector<std::string> order;
        for (const Chunk& c : top)
            order.push_back(c.id);
        // The data where it always was, and the cue chunks after it.
        EXPECT_EQ(order,
                  (std::vector<std::string>{"fmt ", "JUNK", "LIST", "data", "cue ", "LIST"}));

        const Chunk* data = Find(top, "data");
        ASSERT_TRUE(data);
        EXPECT_EQ(data->body.size(), samples);
        EXPECT_EQ(data->at, storage::WavDataOffset(TestInfo()));
        EXPECT_EQ(static_cast<uint8_t>(data->body[7]), static_cast<uint8_t>(49));

        const Chunk* info = Find(top, "LIST", "INFO");
        ASSERT_TRUE(info);
        std::map<std::string, std::string> entries;
        for (const Chunk& e : Chunks(info->body, 4, info->body.size()))
            entries[e.id] = ZeroTerminated(e.body);
        EXPECT_EQ(entries["IGAP"], "3 gaps, " + std::to_string(missed) + " missed samples");
        EXPECT_EQ(entries["ISRC"], "simulated converter (1 kHz calibrator)");

        const Chunk* cue = Find(top, "cue ");
        ASSERT_TRUE(cue);
        ASSERT_GE(cue->body.size(), 4u);
        const uint32_t points = U32At(cue->body, 0);
        ASSERT_EQ(points, kept.size());
        ASSERT_EQ(cue->body.size(), 4 + 24 * points);
        std::map<uint32_t, ReadCue> cues;
        for (uint32_t i = 0; i < points; ++i) {
            const std::size_t p = 4 + 24 * i;
            ReadCue& c = cues[U32At(cue->body, p)];
            c.position = U32At(cue->body, p + 4);
            EXPECT_EQ(cue->body.substr(p + 8, 4), "data");
            EXPECT_EQ(U32At(cue->body, p + 12), 0u); // chunk start
            EXPECT_EQ(U32At(cue->body, p + 16), 0u); // block start
            c.sample = U32At(cue->body, p + 20);
        }
        const Chunk* adtl = Find(top, "LIST", "adtl");
        ASSERT_TRUE(adtl);
        for (const Chunk& note : Chunks(adtl->body, 4, adtl->body.size())) {
            ASSERT_GE(note.body.size(), 4u);
            const uint32_t id = U32At(note.body, 0);
            ASSERT_TRUE(cues.contains(id)) << note.id << " " << id;
            if (note.id == "labl") {
                cues[id].label = ZeroTerminated(note.body.substr(4));
            } else if (note.id == "ltxt") {
                ASSERT_GE(note.body.size(), 20u);
                cues[id].length = U32At(note.body, 4);
                cues[id].purpose = note.body.substr(8, 4);
                EXPECT_EQ(U16At(note.body, 12), 0u); // country
            }
        }
        std::vector<SampleGap> read;
        for (const auto& [id, c] : cues) {
            EXPECT_EQ(c.position, c.sample);
            EXPECT_EQ(c.purpose, "rgn ");
            EXPECT_EQ(c.label, storage::GapLabel({c.sample, c.length}, 10'000));
            EXPECT_TRUE(c.label.starts_with("late: ")) << c.label;
            read.push_back({c.sample, c.length});
        }
        EXPECT_EQ(read, kept);
        EXPECT_EQ(cues.begin()->second.label,
                  "late: 158 samples (15.8 ms) filled with the last good code");

        // Our reader: the samples as before, and the gaps for the view.
        std::string error;
        auto rec = storage::WavRecording::Open(file, &error);
        ASSERT_TRUE(rec) << error;
        EXPECT_EQ(rec->SampleCount(), samples);
        EXPECT_EQ(rec->Gaps(), kept);
        std::vector<uint8_t> tail(8);
        EXPECT_EQ(rec->ReadCodes(samples - 2, 8, tail.data()).count, 2u);
        EXPECT_EQ(tail[1], static_cast<uint8_t>((samples - 1) * 7));

        // A reader nobody here wrote reads the data as before.
        if (test_readers::Installed("/usr/bin/python3")) {
            const auto result = test_readers::PythonWave(file);
            EXPECT_EQ(result.status, 0) << result.output;
            EXPECT_EQ(result.output, std::to_string(samples) + " 10000 1 1\n");
        }
    }
}

// Without gaps the file ends with its data (no pad byte, no cue chunk), and
// the INFO says there were none.
TEST_F(WavGapsTest, ARecordingWithoutGapsEndsWithItsData) {
    const fs::path file = Record(1'001, {});
    const std::string bytes = ReadWholeFile(file);
    EXPECT_EQ(bytes.size(), storage::WavDataOffset(TestInfo()) + 1'001);
    EXPECT_NE(bytes.find(std::string("IGAP") + '\x40' + std::string(3, '\0') +
                         "0 gaps, 0 missed samples"),
              std::string::npos);
    std::string error;
    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_TRUE(rec->Gaps().empty());
}

// Cue points another program set (not labelled as gaps) are not gaps.
TEST_F(WavGapsTest, OtherMarkersAreNotTakenForGaps) {
    const fs::path file = Record(100, {{10, 5}});
    std::string bytes = ReadWholeFile(file);
    const std::size_t label = bytes.find("late: ");
    ASSERT_NE(label, std::string::npos);
    bytes.replace(label, 6, "note: ");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    std::string error;
    auto rec = storage::WavRecording::Open(file, &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_TRUE(rec->Gaps().empty());
    EXPECT_EQ(rec->SampleCount(), 100u);
}

} // namespace
