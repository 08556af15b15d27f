#pragma once
// The sweep as a sigrok session (.sr) for PulseView and sigrok-cli: a zip
// holding "version" ("2"), "metadata" (sample rate, one analog channel and
// its name) and the samples as 32-bit little-endian floats in volts, in
// chunks "analog-1-1-1", "analog-1-1-2", ... The archive is built in memory
// and written through the one atomic writer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace storage {

inline constexpr const char* kSessionChannelName = "CH1";
// Samples per data chunk: 4 MB of floats.
inline constexpr std::size_t kSessionChunkSamples = 1 << 20;

struct SessionSweep {
    std::span<const uint8_t> codes;
    double samplePeriodUs = 1.0;
    double inputCorrection = 1.0;
};

// The sample rate as sigrok keeps it: whole hertz, at least 1.
uint64_t SessionSampleRate(double samplePeriodUs);

// The metadata file's text.
std::string SessionMetadata(uint64_t sampleRate);

// The whole .sr archive; none with why when libzip fails.
std::optional<std::string> BuildSigrokSession(const SessionSweep& sweep, std::string& why);

struct SessionResult {
    bool ok = false;
    std::string error; // names the file and the reason when !ok
};

SessionResult ExportSigrokSession(const std::filesystem::path& target, const SessionSweep& sweep);

} // namespace storage
