/*
 * Turns a sweep of sample codes into timed annotation rows, and rows into CSV text. DecodeSweep
 * picks a threshold, opens a session whose sink appends to the result, converts the codes to logic
 * levels and sends them through SendLogic. The session is closed before the result is marked ok.
 */
#include "decode/decode_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace decode {

namespace {

// Quotes inside the field are doubled: a,b"c becomes "a,b""c".
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", seconds);
    return text;
}

} // namespace

uint64_t DecodeSampleRate(double samplePeriodUs) {
    // Written as a negated test so that NaN also ends here, along with zero and negative periods.
    if (!(samplePeriodUs > 0.0))
        return 1;
    // A period of 3 us gives 333333 Hz; 1e7 us gives 0.1, which rounds to 0 and is raised to 1
    // below.
    const double rate = std::llround(1e6 / samplePeriodUs);
    return rate < 1.0 ? 1 : static_cast<uint64_t>(rate);
}

bool SendLogic(DecodeSession& session, uint64_t start, std::span<const uint8_t> levels,
               std::string& why) {
    // 4194304 samples: a channel of 10000000 goes out as two full pieces and one of 1611392. Empty
    // levels send nothing and succeed.
    constexpr std::size_t kPiece = std::size_t{1} << 22;
    for (std::size_t done = 0; done < levels.size(); done += kPiece)
        if (!session.Send(start + done,
                          levels.subspan(done, std::min(kPiece, levels.size() - done)), why))
            return false;
    return true;
}

DecodedSweep DecodeSweep(const DecodeRequest& request, std::span<const uint8_t> codes,
                         double samplePeriodUs, double voltsPerCode) {
    DecodedSweep result;
    result.threshold =
        request.threshold ? *request.threshold : DefaultThreshold(codes, voltsPerCode);
    const double periodSeconds = samplePeriodUs * 1e-6;
    // Times come from the sample number and the real period, not from the rounded rate, so that
    // rounding does not shift the rows. The lambda refers to result, which must outlive the
    // session.
    auto collect = [&result, periodSeconds](const Annotation& annotation) {
        result.rows.push_back({annotation.start * periodSeconds, annotation.end * periodSeconds,
                               annotation.start, annotation.end, annotation.decoder, annotation.row,
                               annotation.text, annotation.shortText, annotation.annotationClass});
    };
    std::unique_ptr<DecodeSession> session = DecodeSession::Open(
        request.stages, DecodeSampleRate(samplePeriodUs), collect, result.error);
    if (!session)
        return result;
    const std::vector<uint8_t> levels = ToLogic(codes, voltsPerCode, result.threshold);
    // On failure the rows collected so far stay in the result, with ok still false.
    if (!SendLogic(*session, 0, levels, result.error))
        return result;
    session.reset(); // the decoders finish what they hold
    result.ok = true;
    return result;
}

std::string DecodedCsvLine(const DecodedRow& row) {
    return Seconds(row.startSeconds) + "," + Seconds(row.endSeconds) + "," + CsvField(row.decoder) +
           "," + CsvField(row.row) + "," + CsvField(row.text);
}

std::string DecodedCsv(const std::vector<DecodedRow>& rows) {
    std::string text = std::string(kDecodedCsvHeader) + "\n";
    for (const DecodedRow& row : rows)
        text += DecodedCsvLine(row) + "\n";
    return text;
}

} // namespace decode
