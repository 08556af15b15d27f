#include "storage/wav_reader.h"

#include "storage/wav_format.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace storage {
namespace {

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(U16(p)) | (static_cast<uint32_t>(U16(p + 2)) << 16);
}
uint64_t U64(const uint8_t* p) {
    return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32);
}
bool IdIs(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// The text of an INFO entry, up to its terminating zero.
std::string EntryText(const uint8_t* p, uint32_t size) {
    const auto* text = reinterpret_cast<const char*>(p);
    return std::string(text, strnlen(text, size));
}

} // namespace

std::unique_ptr<WavRecording> WavRecording::Open(const std::filesystem::path& path,
                                                 std::string* error) {
    std::string reason;
    std::unique_ptr<MappedFile> map = MapFile(path, &reason);
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = path.string() + ": " + why;
        return nullptr;
    };
    if (!map)
        return fail(reason);
    const uint8_t* bytes = map->data();
    const uint64_t size = map->size();
    if (size < 12 || !(IdIs(bytes, "RIFF") || IdIs(bytes, "RF64")) || !IdIs(bytes + 8, "WAVE"))
        return fail("not a WAV file");

    std::unique_ptr<WavRecording> rec(new WavRecording);
    uint64_t dataSize64 = 0;
    bool haveFormat = false;
    uint64_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = bytes + at;
        const uint32_t chunkSize = U32(chunk + 4);
        const uint8_t* body = chunk + 8;
        const uint64_t bodyRoom = size - at - 8;
        if (IdIs(chunk, "ds64") && chunkSize >= 16 && bodyRoom >= 16) {
            dataSize64 = U64(body + 8);
        } else if (IdIs(chunk, "fmt ") && chunkSize >= 16 && bodyRoom >= 16) {
            const uint16_t format = U16(body);
            const uint16_t channels = U16(body + 2);
            rec->m_nRate = U32(body + 4);
            rec->m_nBits = U16(body + 14);
            // 0xFFFE (extensible) carries PCM in its sub-format's first two bytes.
            const bool pcm = format == 1 || (format == 0xFFFE && chunkSize >= 40 &&
                                             bodyRoom >= 40 && U16(body + 24) == 1);
            if (!pcm || channels != 1 || (rec->m_nBits != 8 && rec->m_nBits != 16))
                return fail("not a mono 8- or 16-bit PCM WAV file");
            if (rec->m_nRate == 0)
                return fail("the sample rate is 0");
            haveFormat = true;
        } else if (IdIs(chunk, "LIST") && chunkSize >= 4 && bodyRoom >= chunkSize &&
                   IdIs(body, "INFO")) {
            uint64_t entry = 4;
            while (entry + 8 <= chunkSize) {
                const uint8_t* e = body + entry;
                const uint32_t entrySize = U32(e + 4);
                if (entry + 8 + entrySize > chunkSize)
                    break;
                const std::string text = EntryText(e + 8, entrySize);
                if (IdIs(e, "ICMT")) {
                    if (const auto scale = ParseScale(text)) {
                        rec->m_fVoltsPerCode = *scale;
                        rec->m_bHasScale = true;
                    }
                } else if (IdIs(e, "ICRD")) {
                    rec->m_startTime = text;
                } else if (IdIs(e, "ISRC")) {
                    rec->m_source = text;
                } else if (IdIs(e, "ISFT")) {
                    rec->m_software = text;
                }
                entry += 8 + entrySize + (entrySize % 2);
            }
        } else if (IdIs(chunk, "data")) {
            if (!haveFormat)
                return fail("the data comes before the format");
            uint64_t dataSize = chunkSize;
            if (chunkSize == 0xFFFFFFFFu && IdIs(bytes, "RF64"))
                dataSize = dataSize64;
            // A recording cut short (killed, power lost) may hold more than its
            // header states, a damaged one less: show what is really there.
            dataSize = std::min(dataSize, bodyRoom);
            rec->m_pData = body;
            rec->m_nCount = dataSize / (rec->m_nBits / 8);
            rec->m_pMap = std::move(map);
            return rec;
        }
        at += 8 + uint64_t{chunkSize} + (chunkSize % 2);
    }
    return fail(haveFormat ? "no samples in the file" : "not a WAV file");
}

std::size_t WavRecording::CopyCodes(uint64_t first, std::size_t count, uint8_t* out) const {
    if (first >= m_nCount)
        return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(count, m_nCount - first));
    if (m_nBits == 8) {
        std::memcpy(out, m_pData + first, n);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = Code(first + i);
    }
    return n;
}

} // namespace storage
