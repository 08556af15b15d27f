/*
 * Builds, as byte strings, what surrounds the samples in a WAV or RF64 recording, and turns the
 * scale entry into text and back. BuildWavHeader makes the whole header from a WavInfo each time,
 * with sizes for the data so far. BuildWavTrailer makes the bytes after the data; their length
 * goes into the header's RIFF size, so the trailer has to be built before the final header.
 * Nothing here touches a file or keeps state between calls.
 */
#include "storage/wav_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace storage {
namespace {

// Low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void PutU16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, uint64_t v) {
    PutU32(out, static_cast<uint32_t>(v));
    PutU32(out, static_cast<uint32_t>(v >> 32));
}

// One INFO entry: id, size with the terminating zero, text, zero, pad to even.
void PutInfoEntry(std::string& out, std::string_view id, std::string_view text) {
    out.append(id);
    // The size counts the zero but not the pad: "abc" states 4 and needs no pad, "abcd" states 5
    // and gets one, which a reader must step over by itself.
    PutU32(out, static_cast<uint32_t>(text.size() + 1));
    out.append(text);
    out.push_back('\0');
    if ((text.size() + 1) % 2)
        out.push_back('\0');
}

std::string InfoList(const WavInfo& info) {
    std::string entries = "INFO";
    PutInfoEntry(entries, "ICMT", FormatScale(info.voltsPerCode));
    PutInfoEntry(entries, "ICRD", info.startTime);
    PutInfoEntry(entries, "ISRC", info.source);
    PutInfoEntry(entries, "ISFT", info.software);
    // Fixed width: zeros after the text up to the room, so the header keeps
    // its length as the counts grow.
    std::string gaps = GapCountsText(info.gaps, info.missedSamples);
    // 63 characters here and the zero PutInfoEntry adds make 64, an even size, so no pad byte
    // follows either.
    gaps.resize(kGapEntrySize - 1, '\0');
    PutInfoEntry(entries, "IGAP", gaps);
    std::string list = "LIST";
    // Counts "INFO" and the entries, but not "LIST" and this size field.
    PutU32(list, static_cast<uint32_t>(entries.size()));
    return list + entries;
}

constexpr uint32_t kDs64Size = 28; // riff size, data size, sample count, table length

} // namespace

// The caller chooses rf64: a plain header keeps only the low 32 bits of both sizes, so it holds
// only while the RIFF size is at most kMaxRiffSize. The frame size must not be 0, as the RF64
// branch divides by it.
std::string BuildWavHeader(const WavInfo& info, uint64_t dataBytes, bool rf64,
                           uint64_t trailerBytes) {
    const std::string list = InfoList(info);
    // What the RIFF size counts before the data: "WAVE" (4), ds64 or JUNK (36), "fmt " (24), the
    // list, and the data chunk's id and size (8).
    const uint64_t headerAfterRiffId = 4 + (8 + kDs64Size) + (8 + 16) + list.size() + 8;
    const uint64_t riffSize = headerAfterRiffId + dataBytes + trailerBytes;

    std::string fmt = "fmt ";
    PutU32(fmt, 16);
    const uint32_t frame = info.FrameBytes();
    PutU16(fmt, 1); // PCM
    PutU16(fmt, info.channels);
    PutU32(fmt, info.sampleRate);
    // At 1000 Hz with two 8-bit channels a frame is 2 bytes, so this is 2000.
    PutU32(fmt, info.sampleRate * frame);      // bytes per second
    PutU16(fmt, static_cast<uint16_t>(frame)); // block align
    PutU16(fmt, info.bitsPerSample);

    std::string out = rf64 ? "RF64" : "RIFF";
    PutU32(out, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(riffSize));
    out += "WAVE";
    if (rf64) {
        out += "ds64";
        PutU32(out, kDs64Size);
        PutU64(out, riffSize);
        PutU64(out, dataBytes);
        PutU64(out, dataBytes / frame); // sample frames
        PutU32(out, 0);                 // no table
        out += fmt;
    } else {
        out += fmt;
        out += "JUNK";
        PutU32(out, kDs64Size);
        out.append(kDs64Size, '\0');
    }
    out += list;
    out += "data";
    PutU32(out, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(dataBytes));
    return out;
}

std::string GapLabel(const SampleGap& gap, uint32_t sampleRate) {
    char text[128];
    std::snprintf(text, sizeof text, "%.*s%llu %s (%.1f ms) filled with the last good code",
                  static_cast<int>(kGapLabelPrefix.size()), kGapLabelPrefix.data(),
                  static_cast<unsigned long long>(gap.count), gap.count == 1 ? "sample" : "samples",
                  sampleRate ? 1e3 * static_cast<double>(gap.count) / sampleRate : 0.0);
    return text;
}

namespace {

// A subchunk of "adtl": id, size, body, pad to even.
void PutSubchunk(std::string& out, std::string_view id, const std::string& body) {
    out.append(id);
    PutU32(out, static_cast<uint32_t>(body.size()));
    out += body;
    if (body.size() % 2)
        out.push_back('\0');
}

} // namespace

// Builds the cue points and their notes side by side, tied by id. Ids are given only to gaps that
// are kept, so they run from 1 without holes and the last one is also the number of points.
std::string BuildWavTrailer(std::span<const SampleGap> gaps, uint64_t dataBytes,
                            uint32_t sampleRate) {
    std::string points;
    std::string notes = "adtl";
    uint32_t id = 0;
    for (const SampleGap& gap : gaps) {
        if (gap.count == 0 || gap.first > 0xFFFFFFFFull)
            continue;
        ++id;
        const auto first = static_cast<uint32_t>(gap.first);
        // Clipped so that the region's end still fits 32 bits: a gap of 100 from 0xFFFFFFF0 gets
        // length 15. The label still states the full count.
        const auto length =
            static_cast<uint32_t>(std::min<uint64_t>(gap.count, 0xFFFFFFFFull - gap.first));
        // The cue point: its id, its place in play order, the chunk it lies
        // in ("data", from its start), and its sample.
        PutU32(points, id);
        PutU32(points, first);
        points += "data";
        PutU32(points, 0);
        PutU32(points, 0);
        PutU32(points, first);
        const std::string label = GapLabel(gap, sampleRate);
        std::string labl;
        PutU32(labl, id);
        labl += label;
        labl.push_back('\0');
        PutSubchunk(notes, "labl", labl);
        // The labelled text: the gap's length makes the point a region.
        std::string ltxt;
        PutU32(ltxt, id);
        PutU32(ltxt, length);
        ltxt += "rgn ";
        PutU16(ltxt, 0); // country
        PutU16(ltxt, 0); // language
        PutU16(ltxt, 0); // dialect
        PutU16(ltxt, 0); // code page
        ltxt += label;
        ltxt.push_back('\0');
        PutSubchunk(notes, "ltxt", ltxt);
    }
    if (id == 0)
        return {};
    std::string out;
    if (dataBytes % 2)
        out.push_back('\0');
    out += "cue ";
    // The count field and 24 bytes a point: two gaps give 4 + 48 = 52.
    PutU32(out, static_cast<uint32_t>(4 + points.size()));
    PutU32(out, id);
    out += points;
    out += "LIST";
    PutU32(out, static_cast<uint32_t>(notes.size()));
    out += notes;
    return out;
}

std::string FormatScale(double voltsPerCode) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", voltsPerCode);
    return std::string(kScalePrefix) + text + std::string(kScaleSuffix);
}

// Takes the number between prefix and suffix; text after the suffix is ignored.
std::optional<double> ParseScale(std::string_view text) {
    if (!text.starts_with(kScalePrefix))
        return std::nullopt;
    text.remove_prefix(kScalePrefix.size());
    const std::size_t end = text.find(kScaleSuffix);
    if (end == std::string_view::npos)
        return std::nullopt;
    // from_chars, not strtod: the number has a dot in every locale.
    std::string number(text.substr(0, end));
    double value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole piece must be a number, so "0.02x" fails, and a zero, negative or infinite scale
    // is refused too.
    if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(value) ||
        value <= 0)
        return std::nullopt;
    return value;
}

std::string CurrentUtcTime() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    // The two calls take their arguments in opposite order; both fill our own buffer, not a shared
    // one as gmtime does.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace storage
