#pragma once
// The byte layout of our recordings: RIFF/WAVE, 8-bit unsigned PCM, one
// channel, at the recording's rate -- exactly the converter's codes.
//
//   "RIFF" size "WAVE"
//   "fmt " 16 bytes          PCM, 1 channel, rate, 8 bits
//   "JUNK" 28 bytes          room for the "ds64" chunk once the data passes 4 GiB
//   "LIST" "INFO" ...        scale, start time, source, program version
//   "data" size codes...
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

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace storage {

struct WavInfo {
    uint32_t sampleRate = 1000;        // samples per second
    double voltsPerCode = 5.0 / 256.0; // the input correction in force
    std::string startTime;             // ISO 8601, UTC: "2026-12-17T09:35:53Z"
    std::string source;                // "simulated converter (1 kHz calibrator)"
    std::string software;              // "Zephtora 1.3"
};

// The INFO entries we write: ICMT carries the scale as "scale V/code",
// ICRD the start time, ISRC the source, ISFT the program.
inline constexpr std::string_view kScalePrefix = "scale ";
inline constexpr std::string_view kScaleSuffix = " V/code";

// The whole header for dataBytes of data (every byte before the first code).
// rf64: the header of an RF64 file. Its length does not depend on dataBytes.
std::string BuildWavHeader(const WavInfo& info, uint64_t dataBytes, bool rf64);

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
