#pragma once
// A WAV recording opened for viewing: ours, or any 8- or 16-bit PCM mono
// WAV (RF64 too). Only the header is read on opening, so a recording larger
// than memory opens at once; samples are read where they are looked at.
//
// The file is read, not mapped: another program may cut it short while it is
// on view (or record over it where it cannot be replaced). A read then says
// so once, and what remains of the recording stays readable.
//
// Samples come out as converter codes: 8-bit data as it stands, 16-bit data
// by its top byte (offset to unsigned), or as fractional codes (ReadValues:
// 16-bit data in 256ths of a code). A two-channel file (our peak-detect
// recordings: the lowest and highest code of each interval) gives the middle
// of its two channels, or both (ReadPairs). Without our scale entry the codes are taken on the
// converter's 5 V scale.

#include "acquisition/roll_gaps.h"
#include "storage/read_only_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace storage {

// What a read of codes gave: how many, and what happened to the file when it
// no longer holds what it did ("" when nothing did).
struct CodeRead {
    std::size_t count = 0;
    std::string problem;
};

class WavRecording {
  public:
    // Null with *error set ("FILE: not a WAV file") when it cannot be shown.
    // Only regular files are opened (a pipe is refused, never waited on).
    static std::unique_ptr<WavRecording> Open(const std::filesystem::path& path,
                                              std::string* error);

    uint32_t SampleRate() const { return m_nRate; }
    // The samples the file holds; fewer once it was seen cut short.
    uint64_t SampleCount() const { return m_nCount; }
    int BitsPerSample() const { return m_nBits; }
    int Channels() const { return m_nChannels; }
    // Volts per code, and whether the file said so (false: the 5 V scale).
    double VoltsPerCode() const { return m_fVoltsPerCode; }
    bool HasScale() const { return m_bHasScale; }
    const std::string& StartTime() const { return m_startTime; }
    const std::string& Source() const { return m_source; }
    const std::string& Software() const { return m_software; }
    // The gaps the recording marks (its cue ranges labelled "late: ..."),
    // in order; those of a recording cut short before its end are not there.
    const std::vector<SampleGap>& Gaps() const { return m_gaps; }

    // Samples first .. first+count-1 (clipped to the recording) into out.
    // A file found shorter than before (or a failed read) is a problem
    // named in the result; SampleCount() then counts what remains.
    CodeRead ReadCodes(uint64_t first, std::size_t count, uint8_t* out);
    // The same samples as fractional codes: exact for 8-bit data, to a 256th
    // of a code for 16-bit data.
    CodeRead ReadValues(uint64_t first, std::size_t count, float* out);
    // The same samples as a low and a high fractional code each (2 x count
    // floats): a two-channel file's two channels, lower first; one channel
    // gives its value twice.
    CodeRead ReadPairs(uint64_t first, std::size_t count, float* out);

  private:
    WavRecording() = default;
    bool ParseChunks(std::string* why);
    bool ParseFormat(uint32_t chunkSize, uint64_t at, uint64_t bodyRoom, std::string* why);
    void ParseInfo(uint32_t chunkSize, uint64_t at);
    // The chunks after the data: cue points and their labels and lengths.
    void ParseAfterData(uint64_t at, uint64_t size);
    // Notices a file that ends before the samples counted so far; true when
    // it did (the count is then what remains).
    bool NoticeShrink();
    // Reads whole frames first.. into raw (resized); the count read, or the
    // problem, in the result.
    CodeRead ReadFrames(uint64_t first, std::size_t count, std::vector<uint8_t>& raw);
    // Reads whole frames first.. and hands take(i, a, b) each one's two
    // channels in 256ths of a code (a one-channel file's value as both).
    template <class Take> CodeRead ReadChannels(uint64_t first, std::size_t count, Take take);
    // The same into raw, which holds count frames.
    CodeRead ReadFramesInto(uint64_t first, std::size_t count, uint8_t* raw);
    std::size_t FrameBytes() const { return static_cast<std::size_t>(m_nChannels * m_nBits / 8); }
    std::string ShrinkText() const;

    std::filesystem::path m_path;
    std::unique_ptr<ReadOnlyFile> m_pFile;
    uint64_t m_nDataOffset = 0;
    uint64_t m_nCount = 0;
    uint32_t m_nRate = 0;
    int m_nBits = 8;
    int m_nChannels = 1;
    double m_fVoltsPerCode = 5.0 / 256.0;
    bool m_bHasScale = false;
    std::string m_startTime, m_source, m_software;
    std::vector<SampleGap> m_gaps;
};

} // namespace storage
