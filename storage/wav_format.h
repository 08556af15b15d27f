#pragma once
// The byte layout of our recordings: RIFF/WAVE, 8-bit unsigned PCM, one
// channel, at the recording's rate -- exactly the converter's codes. A
// high-resolution roll records 16-bit signed PCM, one channel, each sample a
// code in 256ths (code c is c x 256 - 32768), and a peak-detect roll 8-bit
// PCM in two channels, the lowest and the highest code of each interval; the
// scale entry is volts per 8-bit code in all three.
//
//   "RIFF" size "WAVE"
//   "fmt " 16 bytes          PCM, channels, rate, bits
//   "JUNK" 28 bytes          room for the "ds64" chunk once the data passes 4 GiB
//   "LIST" "INFO" ...        scale, start time, source, program version, gaps
//   "data" size codes...
//   [pad] "cue " "LIST" "adtl"  the gaps as labelled ranges, once it is finished
//
// The LIST chunk sits before the data, where every reader looks for it; its
// length is fixed when the recording starts, so the data always begins at the
// same offset and only the sizes change as it grows. Past 4 GiB the file
// becomes RF64: "RIFF" turns into "RF64", the "ds64" chunk with the 64-bit
// sizes takes the first place (where RF64 readers want it) and "fmt " follows
// it in the room of "JUNK", and the 32-bit size fields read 0xFFFFFFFF. The
// format chunk comes first in a plain WAV because some readers look for it
// right after "WAVE". An odd number of samples gets no pad byte at the end:
// some readers would take it for one more sample, and all of them read the
// last chunk without it.
//
// A recording with gaps (late conversions filled with the last good code)
// ends, once finished, with a "cue " chunk and a "LIST" "adtl" chunk after
// the data: a cue point at each gap's first sample, labelled ("labl") and
// given the gap's length ("ltxt", a region), which audio editors show as
// labels or regions. After the data, so the data starts where it always
// does and every reader that stops at the data reads the samples as before;
// the data then gets its pad byte when odd, as the RIFF rules want before a
// following chunk. The INFO entry IGAP gives the counts ("2 gaps, 158 missed
// samples") in a fixed width, so the header's length does not change.

#include "acquisition/roll_gaps.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace storage {

struct WavInfo {
    uint32_t sampleRate = 1000;        // samples per second
    double voltsPerCode = 5.0 / 256.0; // the input correction in force
    std::string startTime;             // ISO 8601, UTC: "2026-12-17T09:35:53Z"
    std::string source;                // "simulated converter (1 kHz calibrator)"
    std::string software;              // "Zephtora 1.3"
    uint64_t gaps = 0;                 // runs of late conversions filled
    uint64_t missedSamples = 0;        // the samples filled in them
    uint16_t bitsPerSample = 8;        // 8, or 16 for a high-resolution roll
    uint16_t channels = 1;             // 2 for a peak-detect roll: low, high
    // Bytes of one sample frame (every channel's sample of one instant).
    uint32_t FrameBytes() const { return uint32_t{channels} * (bitsPerSample / 8u); }
};

// The INFO entries we write: ICMT carries the scale as "scale V/code",
// ICRD the start time, ISRC the source, ISFT the program, IGAP the gaps.
inline constexpr std::string_view kScalePrefix = "scale ";
// The room of the IGAP entry's text, with its terminating zero: two counts
// of up to 20 digits and their words.
inline constexpr std::size_t kGapEntrySize = 64;
// The label of a gap's cue point begins with this.
inline constexpr std::string_view kGapLabelPrefix = "late: ";
inline constexpr std::string_view kScaleSuffix = " V/code";

// The whole header for dataBytes of data (whole frames) (every byte before the first code).
// rf64: the header of an RF64 file. Its length does not depend on dataBytes.
// trailerBytes: what follows the data (BuildWavTrailer's), counted in the
// RIFF size.
std::string BuildWavHeader(const WavInfo& info, uint64_t dataBytes, bool rf64,
                           uint64_t trailerBytes = 0);

// What follows dataBytes of data for these gaps (in frames): the pad byte when the data
// is odd, the "cue " chunk and the "LIST" "adtl" chunk. Empty without gaps.
// Cue points hold 32-bit sample positions: gaps beyond them are left out.
std::string BuildWavTrailer(std::span<const SampleGap> gaps, uint64_t dataBytes,
                            uint32_t sampleRate);

// "late: 158 samples (15.8 ms) filled with the last good code".
std::string GapLabel(const SampleGap& gap, uint32_t sampleRate);

// Where the data starts in a file with this header.
inline std::size_t WavDataOffset(const WavInfo& info) {
    return BuildWavHeader(info, 0, false).size();
}

// The largest RIFF size a plain WAV can state; beyond it the file is RF64.
inline constexpr uint64_t kMaxRiffSize = 0xFFFFFFFFull;

// "scale 0.019531250 V/code" and back.
std::string FormatScale(double voltsPerCode);
std::optional<double> ParseScale(std::string_view text);

// The current time as the start-time entry wants it.
std::string CurrentUtcTime();

} // namespace storage
