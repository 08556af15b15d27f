#pragma once
// Decoding the samples on view: thresholded into one logic channel at their
// own sample rate, fed to a decoder stack, and the annotations put on the
// sweep's time axis (seconds from its first sample). Also the table's CSV
// text: "Start (s),End (s),Decoder,Row,Text".

#include "decode/decode_library.h"
#include "decode/schmitt.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace decode {

struct DecodedRow {
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    uint64_t startSample = 0;
    uint64_t endSample = 0;
    std::string decoder;
    std::string row;
    std::string text;
    std::string shortText;
    std::string annotationClass;
};

struct DecodeRequest {
    std::vector<DecoderStage> stages;
    std::optional<Threshold> threshold; // none: DefaultThreshold of the samples
};

struct DecodedSweep {
    bool ok = false;
    std::string error; // the library's message, or why the plugin is missing
    Threshold threshold;
    std::vector<DecodedRow> rows;
};

// The sample rate the decoders are told: whole hertz, at least 1.
uint64_t DecodeSampleRate(double samplePeriodUs);

DecodedSweep DecodeSweep(const DecodeRequest& request, std::span<const uint8_t> codes,
                         double samplePeriodUs, double voltsPerCode);

// Sends a logic channel to a session in large pieces. The library looks for
// the decoders' edges in its own compiled loop, so a constant stretch costs
// a few nanoseconds a sample when it comes in one piece (about 30 MS/s idle);
// what is slow is each call and each wake of a decoder's Python, so the
// pieces are as large as memory allows rather than one per block.
bool SendLogic(DecodeSession& session, uint64_t start, std::span<const uint8_t> levels,
               std::string& why);

inline constexpr std::string_view kDecodedCsvHeader = "Start (s),End (s),Decoder,Row,Text";

// One CSV line (no line end); a field with a comma, quote or line break is
// quoted.
std::string DecodedCsvLine(const DecodedRow& row);
// The header and every row, each line ending in "\n".
std::string DecodedCsv(const std::vector<DecodedRow>& rows);

} // namespace decode
