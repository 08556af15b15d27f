#pragma once
// One line of progress on standard error for the long runs without a window
// (a sweep that takes more than a second, a recording), rewritten in place
// with a carriage return; only where standard error is a terminal, so that a
// log or a pipe gets none of it.

#include "acquisition/sweep_timing.h"

#include <cstdio>
#include <optional>
#include <string>

class TerminalProgress {
  public:
    // stream: where the line goes; shown: whether anything goes there at all.
    TerminalProgress(std::FILE* stream, bool shown) : m_stream(stream), m_bShown(shown) {}
    // Standard error, shown when it is a terminal.
    static TerminalProgress OnStandardError();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;
    // Ends the line, if one was written: what follows starts on a line of its own.
    ~TerminalProgress();

    // Writes line in place of the last one (nothing: leaves it as it is).
    void Show(const std::optional<std::string>& line);
    bool Shown() const { return m_bShown; }

  private:
    std::FILE* m_stream;
    bool m_bShown;
    std::size_t m_nLastLength = 0;
};

// How far a sweep has come, once it has run for more than a second:
// "Sweep: 420000 of 1000000 samples (42 %)".
std::optional<std::string> SweepProgressLine(const std::optional<SweepProgress>& progress);
// A recording under way: "Recording: 12.0 s, 12000 samples, 0 gaps, 0 missed
// samples", with " of 60.0 s" after the seconds when it has a duration (0: none).
std::string RecordingProgressLine(uint64_t samples, uint32_t rate, double durationSeconds,
                                  uint64_t gaps, uint64_t missed);
