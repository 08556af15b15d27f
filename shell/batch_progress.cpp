/*
 * Words the progress of a sweep or a recording and rewrites it in place on one terminal line. The
 * two text functions only format their arguments; TerminalProgress keeps the length of its last
 * line, from which Show works out the padding and the destructor whether a line break is due.
 */
#include "shell/batch_progress.h"

#include "acquisition/roll_gaps.h"

#include <cinttypes>

#ifdef _WIN32
#include <io.h>
#define ZT_ISATTY _isatty
#define ZT_FILENO _fileno
#else
#include <unistd.h>
#define ZT_ISATTY isatty
#define ZT_FILENO fileno
#endif

TerminalProgress TerminalProgress::OnStandardError() {
    return TerminalProgress(stderr, ZT_ISATTY(ZT_FILENO(stderr)) != 0);
}

TerminalProgress::~TerminalProgress() {
    if (m_bShown && m_nLastLength > 0) {
        std::fputc('\n', m_stream);
        std::fflush(m_stream);
    }
}

void TerminalProgress::Show(const std::optional<std::string>& line) {
    if (!m_bShown || !line)
        return;
    // Blanks over what a longer last line left behind.
    const std::size_t padding = m_nLastLength > line->size() ? m_nLastLength - line->size() : 0;
    // The width of %*s prints just the padding: a line of 25 characters after one of 30 gets 5
    // blanks.
    std::fprintf(m_stream, "\r%s%*s", line->c_str(), static_cast<int>(padding), "");
    std::fflush(m_stream);
    m_nLastLength = line->size();
}

std::optional<std::string> SweepProgressLine(const std::optional<SweepProgress>& progress) {
    // A total of 0 must stop here, as the percentage divides by it.
    if (!progress || progress->runningFor <= kSweepProgressAfter || progress->total == 0)
        return std::nullopt;
    char line[96];
    // The product is taken in 64 bits: in 32 it would overflow from 42,949,673 samples on.
    std::snprintf(line, sizeof line, "Sweep: %" PRIu32 " of %" PRIu32 " samples (%" PRIu64 " %%)",
                  progress->done, progress->total,
                  uint64_t{progress->done} * 100 / progress->total);
    return std::string(line);
}

std::string RecordingProgressLine(uint64_t samples, uint32_t rate, double durationSeconds,
                                  uint64_t gaps, uint64_t missed) {
    char line[128];
    const double seconds = rate > 0 ? static_cast<double>(samples) / rate : 0.0;
    char of[40] = "";
    if (durationSeconds > 0.0)
        std::snprintf(of, sizeof of, " of %.1f s", durationSeconds);
    std::snprintf(line, sizeof line, "Recording: %.1f s%s, %" PRIu64 " samples, ", seconds, of,
                  samples);
    return std::string(line) + GapCountsText(gaps, missed);
}
