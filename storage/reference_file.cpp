/*
 * Saves a reference trace as CSV and loads one from CSV or from a WAV recording.
 * LoadReferenceFile() chooses the reader by the first four bytes, not by the file's name, and both
 * readers give the same form: voltages and one sample period in microseconds. No time is kept per
 * sample, so saving works the times out from the index, and loading takes the period from the
 * first two rows.
 */
#include "storage/reference_file.h"

#include "storage/export_file.h"
#include "storage/wav_reader.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace storage {
namespace {

// The whole text must be one number apart from blanks around it: " 1.5\r" gives 1.5, while "1.5 V"
// and an empty text fail. std::from_chars() ignores the locale, so the decimal sign is always a
// point. Use value only after true, as "1.5 V" sets it before the rest is refused.
bool ParseNumber(std::string_view text, double& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t'))
        text.remove_suffix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::optional<ReferenceTrace> LoadWav(const std::filesystem::path& file, std::string* error) {
    auto recording = WavRecording::Open(file, error);
    if (!recording)
        return std::nullopt;
    // The rate is a divisor below, so zero has to stop here.
    if (recording->SampleCount() == 0 || recording->SampleRate() == 0) {
        *error = file.string() + ": the recording holds no samples";
        return std::nullopt;
    }
    const auto count = static_cast<std::size_t>(
        std::min<uint64_t>(recording->SampleCount(), kMaxReferenceSamples));
    // Fractional codes: a 16-bit recording keeps its 256ths of a code.
    std::vector<float> values(count);
    const CodeRead read = recording->ReadValues(0, count, values.data());
    ReferenceTrace reference;
    reference.samplePeriodUs = 1e6 / recording->SampleRate();
    reference.volts.reserve(read.count);
    for (std::size_t i = 0; i < read.count; ++i)
        reference.volts.push_back(static_cast<float>(values[i] * recording->VoltsPerCode()));
    // A read that broke off partway still gives a reference from the samples it got; its problem
    // is reported only when there are none.
    if (reference.volts.empty()) {
        *error = file.string() + ": " + (read.problem.empty() ? "no samples" : read.problem);
        return std::nullopt;
    }
    return reference;
}

} // namespace

std::string ReferenceCsv(const ReferenceTrace& reference) {
    std::string text(analysis::kCsvHeader);
    text += '\n';
    char row[64];
    for (std::size_t i = 0; i < reference.volts.size(); ++i) {
        // Multiplied from the index rather than summed up, so rounding errors do not build up
        // along the sweep. With a 20 us period, sample 3 is at 0.00006 s.
        const double seconds = static_cast<double>(i) * reference.samplePeriodUs * 1e-6;
        char* end =
            std::to_chars(row, row + sizeof row, seconds, std::chars_format::general, 9).ptr;
        *end++ = ',';
        // The shortest text that reads back as the same float.
        end = std::to_chars(end, row + sizeof row, reference.volts[i]).ptr;
        *end++ = '\n';
        text.append(row, end);
    }
    return text;
}

// Blank lines and "#" lines are skipped wherever they stand but still counted, so the line number
// in an error matches the one an editor shows. The first other line must be the header, exactly.
std::optional<ReferenceTrace> ParseReferenceCsv(std::string_view text, std::string* error) {
    ReferenceTrace reference;
    bool header = false;
    double firstTime = 0.0, secondTime = 0.0;
    std::size_t line = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view row = text.substr(0, newline);
        // A last line without a newline takes all the remaining text, and emptying the text then
        // ends the loop.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++line;
        if (!row.empty() && row.back() == '\r')
            row.remove_suffix(1);
        if (row.empty() || row.front() == '#')
            continue;
        if (!header) {
            if (row != analysis::kCsvHeader) {
                *error = "not a sweep's CSV (its header is not \"" +
                         std::string(analysis::kCsvHeader) + "\")";
                return std::nullopt;
            }
            header = true;
            continue;
        }
        const std::size_t comma = row.find(',');
        double time = 0.0, volts = 0.0;
        if (comma == std::string_view::npos || !ParseNumber(row.substr(0, comma), time) ||
            !ParseNumber(row.substr(comma + 1), volts)) {
            *error = "line " + std::to_string(line) + " is not a time and a voltage";
            return std::nullopt;
        }
        // Samples past the limit are dropped without an error. The first row too many has already
        // been parsed by now, so it must still be valid; the rows after it are not looked at.
        if (reference.volts.size() == kMaxReferenceSamples)
            break;
        if (reference.volts.empty())
            firstTime = time;
        else if (reference.volts.size() == 1)
            secondTime = time;
        reference.volts.push_back(static_cast<float>(volts));
    }
    // Written as a negation so that a time read as NaN is refused too.
    if (reference.volts.size() < 2 || !(secondTime > firstTime)) {
        *error = "fewer than two samples, or times that do not rise";
        return std::nullopt;
    }
    // Only the first two times count: 0 and 0.00002 s give 20 us, whatever the later rows say.
    reference.samplePeriodUs = (secondTime - firstTime) * 1e6;
    return reference;
}

analysis::ExportResult SaveReferenceFile(const std::filesystem::path& file,
                                         const ReferenceTrace& reference) {
    return ExportBytes(file, ReferenceCsv(reference));
}

std::optional<ReferenceTrace> LoadReferenceFile(const std::filesystem::path& file,
                                                std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = file.string() + ": cannot be opened";
        return std::nullopt;
    }
    char magic[4] = {};
    in.read(magic, 4);
    // gcount() keeps a file of fewer than four bytes from being compared with bytes that were
    // never read.
    const std::string_view start(magic, static_cast<std::size_t>(in.gcount()));
    if (start == "RIFF" || start == "RF64")
        return LoadWav(file, error);
    in.seekg(0);
    std::ostringstream whole;
    whole << in.rdbuf();
    std::string why;
    auto reference = ParseReferenceCsv(whole.str(), &why);
    if (!reference)
        *error = file.string() + ": " + why;
    return reference;
}

} // namespace storage
