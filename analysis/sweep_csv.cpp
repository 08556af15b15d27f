/*
 * Turns a sweep into CSV text in one reused buffer and passes it to the caller's sink each time
 * the buffer is nearly full. The optional comment and the header go in first, then the rows, whose
 * voltage comes from the low and high pairs, the wider values or the raw codes, in that order of
 * preference. A refused piece ends the export at once.
 */
#include "analysis/sweep_csv.h"

#include "analysis/measurements.h"

#include <array>
#include <charconv>
#include <vector>

namespace analysis {
namespace {

// Room for one row: two numbers in %g form and the separators.
constexpr std::size_t kMaxRow = 64;
constexpr std::size_t kChunk = 1 << 16;

// to_chars in general form prints what "%.Ng" prints in the C locale,
// whatever locale the program runs in.
char* FormatG(char* first, char* last, double value, int digits) {
    return std::to_chars(first, last, value, std::chars_format::general, digits).ptr;
}

// The 256 possible voltage texts, each followed by the line end.
std::array<std::string, 256> VoltageTexts(double inputCorrection) {
    std::array<std::string, 256> texts;
    for (unsigned code = 0; code < 256; ++code) {
        char text[kMaxRow];
        char* end = FormatG(text, text + sizeof text, CodeToVolts(code, inputCorrection), 6);
        *end++ = '\n';
        texts[code].assign(text, end);
    }
    return texts;
}

} // namespace

bool WriteSweepCsv(const CsvSink& sink, const CsvSweep& sweep) {
    std::vector<char> chunk(kChunk);
    std::size_t used = 0;
    const auto flush = [&] {
        // An empty buffer counts as success without calling the sink.
        const bool ok = used == 0 || sink(std::string_view(chunk.data(), used));
        used = 0;
        return ok;
    };
    const auto append = [&](std::string_view text) {
        std::copy(text.begin(), text.end(), chunk.begin() + static_cast<std::ptrdiff_t>(used));
        used += text.size();
    };
    if (!sweep.comment.empty() && sweep.comment.size() + 4 < kChunk) {
        append("# ");
        append(sweep.comment);
        append("\n");
    }
    // Pairs too short to give two values per code are ignored whole, header included.
    const bool peaks = !sweep.pairs.empty() && sweep.pairs.size() >= 2 * sweep.codes.size();
    append(peaks ? kCsvPeakHeader : kCsvHeader);
    append("\n");

    // Plain rows copy a ready-made text, so no voltage is formatted per sample.
    const std::array<std::string, 256> volts = VoltageTexts(sweep.inputCorrection);
    const double periodSeconds = sweep.samplePeriodUs * 1e-6;
    const auto toVolts = [&](float code) {
        return static_cast<double>(code) * 5.0 * sweep.inputCorrection / 256.0;
    };
    for (std::size_t i = 0; i < sweep.codes.size(); ++i) {
        if (kChunk - used < kMaxRow && !flush())
            return false;
        char* row = chunk.data() + used;
        // Multiplying the index, rather than summing periods, keeps rounding errors from building
        // up: sample 1000 at 3 µs reads 0.003.
        char* end = FormatG(row, row + kMaxRow, static_cast<double>(i) * periodSeconds, 9);
        *end++ = ',';
        if (peaks) {
            end = FormatG(end, row + kMaxRow, toVolts(sweep.pairs[2 * i]), 8);
            *end++ = ',';
            end = FormatG(end, row + kMaxRow, toVolts(sweep.pairs[2 * i + 1]), 8);
            *end++ = '\n';
            used = static_cast<std::size_t>(end - chunk.data());
            continue;
        }
        // When values is shorter than codes, the remaining rows fall back to the raw codes.
        if (i < sweep.values.size()) {
            end = FormatG(end, row + kMaxRow, toVolts(sweep.values[i]), 8);
            *end++ = '\n';
            used = static_cast<std::size_t>(end - chunk.data());
            continue;
        }
        // append writes at used, so it must first move past the time and comma.
        used = static_cast<std::size_t>(end - chunk.data());
        append(volts[sweep.codes[i]]);
    }
    return flush();
}

} // namespace analysis
