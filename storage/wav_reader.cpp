/*
 * Opens a WAV or RF64 recording by walking its chunks, then serves samples from any position by
 * reading the file on demand. Open runs ParseChunks, which must meet the format before the data
 * and fixes the data offset and frame count that later reads rest on. The public reads all end in
 * ReadFramesInto, which checks the file's size first and lowers the count when the file has become
 * shorter. The count never rises again, so a file that grows after opening shows no new samples.
 * Reads change this shared count without a lock.
 */
#include "storage/wav_reader.h"

#include "storage/wav_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

namespace storage {
namespace {

// An INFO list larger than this is skipped, not read: ours are a few hundred
// bytes, and a damaged size must not make the reader allocate gigabytes.
constexpr uint32_t kLargestInfo = uint32_t{1} << 20;

// Built from single bytes, so neither the host's byte order nor the alignment of p matters.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    // The high half is widened before the shift; as a plain int it could run into the sign bit.
    return static_cast<uint32_t>(U16(p)) | (static_cast<uint32_t>(U16(p + 2)) << 16);
}
uint64_t U64(const uint8_t* p) {
    return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32);
}
// Chunk ids are four bytes without a terminating zero, hence memcmp and not a string compare.
bool IdIs(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// The text of an INFO entry, up to its terminating zero.
std::string EntryText(const uint8_t* p, uint32_t size) {
    const auto* text = reinterpret_cast<const char*>(p);
    // An entry without a zero ends at its stated size, so the scan stays within the entry.
    return std::string(text, strnlen(text, size));
}

// A short read counts as failure. The reason is dropped, since callers either give their own
// message or stop parsing.
bool ReadExactly(ReadOnlyFile& file, uint64_t offset, void* out, std::size_t size) {
    std::string ignored;
    return file.ReadAt(offset, out, size, &ignored) == static_cast<int64_t>(size);
}

} // namespace

// A file that opens but does not parse is dropped with its half-filled object, so the parse steps
// may set members before they have checked everything. The error pointer may be null.
std::unique_ptr<WavRecording> WavRecording::Open(const std::filesystem::path& path,
                                                 std::string* error) {
    std::string why;
    std::unique_ptr<ReadOnlyFile> file = OpenForReading(path, &why);
    std::unique_ptr<WavRecording> rec;
    if (file) {
        // The constructor is private, so make_unique could not reach it.
        rec.reset(new WavRecording);
        rec->m_path = path;
        rec->m_pFile = std::move(file);
        if (!rec->ParseChunks(&why))
            rec.reset();
    }
    if (!rec && error)
        *error = path.string() + ": " + why;
    return rec;
}

// Walks the chunks from byte 12 and stops at the data, so format, scale and texts are taken only
// from chunks before it. Unknown chunks are stepped over by their stated size.
bool WavRecording::ParseChunks(std::string* why) {
    const int64_t sizeNow = m_pFile->CurrentSize();
    uint8_t head[12];
    // A negative size, from a failed query, also ends here, which makes the unsigned cast below
    // sound.
    if (sizeNow < 12 || !ReadExactly(*m_pFile, 0, head, sizeof head) ||
        !(IdIs(head, "RIFF") || IdIs(head, "RF64")) || !IdIs(head + 8, "WAVE")) {
        *why = "not a WAV file";
        return false;
    }
    const auto size = static_cast<uint64_t>(sizeNow);
    uint64_t dataSize64 = 0;
    bool haveFormat = false;
    uint64_t at = 12;
    while (at + 8 <= size) {
        uint8_t chunk[8];
        if (!ReadExactly(*m_pFile, at, chunk, sizeof chunk))
            break;
        const uint32_t chunkSize = U32(chunk + 4);
        const uint64_t body = at + 8;
        const uint64_t bodyRoom = size - body;
        // Only the first 16 bytes are needed: the RIFF size, which is skipped, and the data size
        // after it.
        if (IdIs(chunk, "ds64") && chunkSize >= 16 && bodyRoom >= 16) {
            uint8_t sizes[16];
            if (ReadExactly(*m_pFile, body, sizes, sizeof sizes))
                dataSize64 = U64(sizes + 8);
        } else if (IdIs(chunk, "fmt ") && chunkSize >= 16 && bodyRoom >= 16) {
            if (!ParseFormat(chunkSize, body, bodyRoom, why))
                return false;
            haveFormat = true;
        } else if (IdIs(chunk, "LIST") && chunkSize >= 4 && bodyRoom >= chunkSize) {
            ParseInfo(chunkSize, body);
        } else if (IdIs(chunk, "data")) {
            // The frame size comes from the format, and the sample count cannot be worked out
            // without it.
            if (!haveFormat) {
                *why = "the data comes before the format";
                return false;
            }
            uint64_t dataSize = chunkSize;
            if (chunkSize == 0xFFFFFFFFu && IdIs(head, "RF64"))
                dataSize = dataSize64;
            // A recording cut short (killed, power lost) may hold more than its
            // header states, a damaged one less: show what is really there.
            // Chunks after the data only where the data is all there.
            if (dataSize <= bodyRoom)
                ParseAfterData(body + dataSize + (dataSize % 2), size);
            // Has to come after the look behind the data, which needs the stated size. The
            // division below drops a partial frame: 1001 bytes of 16-bit mono give 500 samples.
            dataSize = std::min(dataSize, bodyRoom);
            m_nDataOffset = body;
            m_nCount = dataSize / FrameBytes();
            return true;
        }
        // An odd chunk is followed by a pad byte its size does not count: a size of 5 moves on by
        // 14.
        at += 8 + uint64_t{chunkSize} + (chunkSize % 2);
    }
    *why = haveFormat ? "no samples in the file" : "not a WAV file";
    return false;
}

// The caller has made sure of 16 bytes, enough for the plain fields; the rest of the buffer stays
// zero when the chunk is shorter than 40.
bool WavRecording::ParseFormat(uint32_t chunkSize, uint64_t at, uint64_t bodyRoom,
                               std::string* why) {
    uint8_t body[40] = {};
    const auto length = static_cast<std::size_t>(std::min<uint64_t>({chunkSize, 40, bodyRoom}));
    if (!ReadExactly(*m_pFile, at, body, length)) {
        *why = "not a WAV file";
        return false;
    }
    const uint16_t format = U16(body);
    const uint16_t channels = U16(body + 2);
    m_nRate = U32(body + 4);
    m_nBits = U16(body + 14);
    // 0xFFFE (extensible) carries PCM in its sub-format's first two bytes.
    const bool pcm = format == 1 ||
                     (format == 0xFFFE && chunkSize >= 40 && bodyRoom >= 40 && U16(body + 24) == 1);
    // These limits leave frames of 1, 2 or 4 bytes, so the divisions by FrameBytes() never meet a
    // zero.
    if (!pcm || (channels != 1 && channels != 2) || (m_nBits != 8 && m_nBits != 16)) {
        *why = "not a mono or two-channel 8- or 16-bit PCM WAV file";
        return false;
    }
    m_nChannels = channels;
    if (m_nRate == 0) {
        *why = "the sample rate is 0";
        return false;
    }
    return true;
}

// Nothing here fails the opening: a list that cannot be read leaves the defaults, and a damaged
// entry ends the walk but keeps what was found before it. The caller has checked that the list
// lies within the file and has at least 4 bytes.
void WavRecording::ParseInfo(uint32_t chunkSize, uint64_t at) {
    if (chunkSize > kLargestInfo)
        return;
    std::vector<uint8_t> list(chunkSize);
    if (!ReadExactly(*m_pFile, at, list.data(), list.size()) || !IdIs(list.data(), "INFO"))
        return;
    uint64_t entry = 4;
    while (entry + 8 <= chunkSize) {
        const uint8_t* e = list.data() + entry;
        const uint32_t entrySize = U32(e + 4);
        if (entry + 8 + entrySize > chunkSize)
            break;
        const std::string text = EntryText(e + 8, entrySize);
        if (IdIs(e, "ICMT")) {
            // A comment that is not in our scale form leaves the 5 V scale, and HasScale() stays
            // false.
            if (const auto scale = ParseScale(text)) {
                m_fVoltsPerCode = *scale;
                m_bHasScale = true;
            }
        } else if (IdIs(e, "ICRD")) {
            m_startTime = text;
        } else if (IdIs(e, "ISRC")) {
            m_source = text;
        } else if (IdIs(e, "ISFT")) {
            m_software = text;
        }
        entry += 8 + entrySize + (entrySize % 2);
    }
}

namespace {

// What the "cue " and "adtl" chunks say of one cue point.
struct CuePoint {
    // Stays 0 when labels name an id that no cue point has.
    uint64_t sample = 0;
    uint64_t length = 0;
    std::string label;
};

// The stated count is bounded by the bytes present: a body of 52 holds two points even if it
// claims 1000. The 64-bit index keeps the product from wrapping.
void ParseCue(const std::vector<uint8_t>& body, std::map<uint32_t, CuePoint>& points) {
    if (body.size() < 4)
        return;
    const uint32_t count = U32(body.data());
    for (uint64_t i = 0; i < count && 4 + 24 * (i + 1) <= body.size(); ++i) {
        const uint8_t* p = body.data() + 4 + 24 * i;
        points[U32(p)].sample = U32(p + 20); // the sample offset within "data"
    }
}

// Labels and lengths are filed by cue id, creating the entry when needed, so it does not matter
// whether "cue " or "adtl" comes first.
void ParseAdtl(const std::vector<uint8_t>& body, std::map<uint32_t, CuePoint>& points) {
    uint64_t at = 4; // past "adtl"
    while (at + 8 <= body.size()) {
        const uint8_t* p = body.data() + at;
        const uint32_t size = U32(p + 4);
        if (at + 8 + size > body.size())
            break;
        const uint8_t* sub = p + 8;
        if (IdIs(p, "labl") && size >= 4)
            points[U32(sub)].label = EntryText(sub + 4, size - 4);
        else if (IdIs(p, "ltxt") && size >= 20)
            points[U32(sub)].length = U32(sub + 4);
        at += 8 + uint64_t{size} + (size % 2);
    }
}

} // namespace

// Gathers points from every chunk after the data first and picks the gaps at the end, as one gap
// is spread over both chunks. A damaged or cut chunk ends the walk, and what was gathered until
// then still counts.
void WavRecording::ParseAfterData(uint64_t at, uint64_t size) {
    std::map<uint32_t, CuePoint> points;
    while (at + 8 <= size) {
        uint8_t chunk[8];
        if (!ReadExactly(*m_pFile, at, chunk, sizeof chunk))
            break;
        const uint32_t chunkSize = U32(chunk + 4);
        const uint64_t body = at + 8;
        // The cap is 64 MiB and holds for skipped chunks too. The loop condition keeps size - body
        // from wrapping.
        if (chunkSize > kLargestInfo * 64 || size - body < chunkSize)
            break;
        const bool cue = IdIs(chunk, "cue ");
        if (cue || IdIs(chunk, "LIST")) {
            std::vector<uint8_t> bytes(chunkSize);
            if (!ReadExactly(*m_pFile, body, bytes.data(), bytes.size()))
                break;
            if (cue)
                ParseCue(bytes, points);
            else if (chunkSize >= 4 && IdIs(bytes.data(), "adtl"))
                ParseAdtl(bytes, points);
        }
        at = body + chunkSize + (chunkSize % 2);
    }
    // Ours only: another program's markers are not gaps.
    for (const auto& [id, point] : points)
        if (point.label.starts_with(kGapLabelPrefix) && point.length > 0)
            m_gaps.push_back({point.sample, point.length});
    // The map runs in order of id, which need not be the order in time.
    std::sort(m_gaps.begin(), m_gaps.end(),
              [](const SampleGap& a, const SampleGap& b) { return a.first < b.first; });
}

// If the size cannot be had, the count is left alone. With data at 400 and 16-bit mono, a file cut
// to 1401 bytes holds (1401 - 400) / 2 = 500 samples; one cut inside the header holds none.
bool WavRecording::NoticeShrink() {
    const int64_t size = m_pFile->CurrentSize();
    if (size < 0)
        return false;
    const auto width = static_cast<uint64_t>(FrameBytes());
    const uint64_t end = static_cast<uint64_t>(size);
    const uint64_t held = end > m_nDataOffset ? (end - m_nDataOffset) / width : 0;
    if (held >= m_nCount)
        return false;
    m_nCount = held;
    return true;
}

// Tells the count as it stands, so it must be called after the count was lowered.
std::string WavRecording::ShrinkText() const {
    char remains[96];
    std::snprintf(remains, sizeof remains, "%llu samples (%.3f s) remain",
                  static_cast<unsigned long long>(m_nCount),
                  static_cast<double>(m_nCount) / m_nRate);
    return m_path.string() + ": the file was cut short while on view; " +
           (m_nCount == 0 ? std::string("no samples remain") : std::string(remains)) + ".";
}

// The buffer is sized by the count before the size check. That is enough, because the check can
// only lower the count. With 1000 samples, asking for 200 from 900 makes room for 100.
CodeRead WavRecording::ReadFrames(uint64_t first, std::size_t count, std::vector<uint8_t>& raw) {
    const uint64_t remaining = first < m_nCount ? m_nCount - first : 0;
    raw.resize(static_cast<std::size_t>(std::min<uint64_t>(count, remaining)) * FrameBytes());
    return ReadFramesInto(first, count, raw.data());
}

// A problem and samples can come together: after a cut, what is left of the range is still
// delivered. The lowered count also keeps the same cut from being reported again by the next read.
CodeRead WavRecording::ReadFramesInto(uint64_t first, std::size_t count, uint8_t* raw) {
    CodeRead result;
    if (NoticeShrink())
        result.problem = ShrinkText();
    if (first >= m_nCount)
        return result;
    const auto wanted = static_cast<std::size_t>(std::min<uint64_t>(count, m_nCount - first));
    const std::size_t width = FrameBytes();
    std::string error;
    const int64_t got = m_pFile->ReadAt(m_nDataOffset + first * width, raw, wanted * width, &error);
    if (got < 0) {
        result.problem = m_path.string() + ": " + error;
        return result;
    }
    // Whole frames only: 151 bytes of 2-byte frames count as 75.
    result.count = static_cast<std::size_t>(got) / width;
    if (result.count < wanted) {
        // Cut short between the look at its size and the read.
        NoticeShrink();
        // Even if the size still looks sufficient, the count ends where the read did, so later
        // reads do not try beyond it.
        m_nCount = std::min<uint64_t>(m_nCount, first + result.count);
        result.problem = ShrinkText();
    }
    return result;
}

namespace {

// One channel's sample at p as a code in 256ths (8-bit: the code x 256).
uint32_t Fixed(const uint8_t* p, int bits) {
    // Flipping the top bit turns signed into unsigned: -32768 becomes 0, and 0 becomes 0x8000,
    // which is code 128.
    return bits == 8 ? uint32_t{p[0]} << 8 : (uint32_t{p[0]} | (uint32_t{p[1]} << 8)) ^ 0x8000u;
}

} // namespace

// Calls take only for frames really read, so after a short read the rest of the caller's output is
// left untouched.
template <class Take>
CodeRead WavRecording::ReadChannels(uint64_t first, std::size_t count, Take take) {
    std::vector<uint8_t> raw;
    const CodeRead result = ReadFrames(first, count, raw);
    const std::size_t width = FrameBytes();
    const std::size_t step = static_cast<std::size_t>(m_nBits / 8);
    for (std::size_t i = 0; i < result.count; ++i) {
        const uint8_t* frame = raw.data() + i * width;
        const uint32_t a = Fixed(frame, m_nBits);
        take(i, a, m_nChannels == 2 ? Fixed(frame + step, m_nBits) : a);
    }
    return result;
}

// For a low of 100 and a high of 103 this gives 203 / 2 = 101. With one channel both values are
// the same, and the result is simply its top byte.
CodeRead WavRecording::ReadCodes(uint64_t first, std::size_t count, uint8_t* out) {
    // Our usual recording: the codes as they stand, straight into out.
    if (m_nBits == 8 && m_nChannels == 1)
        return ReadFramesInto(first, count, out);
    // The top byte of each channel; two channels meet in their middle,
    // rounded down as a peak-detect sweep's bytes are.
    return ReadChannels(first, count, [out](std::size_t i, uint32_t a, uint32_t b) {
        out[i] = static_cast<uint8_t>(((a >> 8) + (b >> 8)) / 2);
    });
}

CodeRead WavRecording::ReadValues(uint64_t first, std::size_t count, float* out) {
    return ReadChannels(first, count, [out](std::size_t i, uint32_t a, uint32_t b) {
        // The sum is twice the mean in 256ths, hence 512: codes 100 and 103 give 101.5, where
        // ReadCodes gives 101. The sum stays below 2^17, so the float holds it exactly.
        out[i] = static_cast<float>(a + b) / 512.0f;
    });
}

CodeRead WavRecording::ReadPairs(uint64_t first, std::size_t count, float* out) {
    return ReadChannels(first, count, [out](std::size_t i, uint32_t a, uint32_t b) {
        // Sorted here, so a two-channel file whose first channel is the higher one still gives low
        // before high.
        out[2 * i] = static_cast<float>(std::min(a, b)) / 256.0f;
        out[2 * i + 1] = static_cast<float>(std::max(a, b)) / 256.0f;
    });
}

} // namespace storage
