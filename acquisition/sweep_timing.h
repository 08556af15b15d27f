#pragma once
// Each sweep's timing, checked rather than assumed. The time axis rests on
// the measured sample period; a sweep whose own duration, read from the
// monotonic clock around its N conversions, differs from N x that period by
// more than 2 % was disturbed (a busy machine took the processor away, or the
// period no longer fits the machine) and is marked doubtful. A long sweep
// also tells how far it has come, for whoever shows its progress.
//
// The capture thread writes; any thread reads. Every field is an atomic of
// its own: a reader may see a judgment a sweep newer than the progress, which
// a display does not mind.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// Where a sweep's time comes from: nanoseconds on the monotonic clock unless
// replaced (tests put the simulated converter's virtual clock here).
using SweepClock = std::function<int64_t()>;
// Installs clock (empty: the monotonic one again); returns the previous one.
// Not to be called while a sweep runs.
SweepClock SetSweepClock(SweepClock clock);
int64_t SweepClockNowNs();

// How far a sweep's duration may stray from N x the period.
inline constexpr double kSweepTimingTolerance = 0.02;
// A sweep that lasts longer than this shows its progress.
inline constexpr std::chrono::seconds kSweepProgressAfter{1};

// True when elapsedNs differs from count x samplePeriodUs by more than the
// tolerance of the latter.
bool SweepTimingDoubtful(int64_t elapsedNs, uint32_t count, float samplePeriodUs);

struct SweepTimingJudgment {
    double elapsedUs = 0.0;  // the conversions' own duration
    double expectedUs = 0.0; // N x the period the sweep was taken with
    bool doubtful = false;
};

struct SweepProgress {
    uint32_t done = 0;
    uint32_t total = 0;
    std::chrono::nanoseconds runningFor{0};
};

class SweepTiming {
  public:
    // Capture thread: the first of count conversions is about to be made.
    void CaptureBegins(uint32_t count);
    // Capture thread: done conversions are made.
    void SamplesDone(uint32_t done) { m_nDone.store(done, std::memory_order_relaxed); }
    // Capture thread: the conversions ended, finished or cut short.
    void CaptureEnds();
    // The number of conversions the last capture began with.
    uint32_t Timed() const { return m_nTotal.load(std::memory_order_relaxed); }
    // Capture thread: the sweep that ended last is published; judges its
    // duration against count x samplePeriodUs.
    void Judge(uint32_t count, float samplePeriodUs);
    // The speed was measured again: the sweeps judged against the old period
    // say nothing about the new one.
    void Forget();

    // The last published sweep's judgment; nothing before the first one.
    std::optional<SweepTimingJudgment> Last() const;
    // The conversions under way; nothing when none are.
    std::optional<SweepProgress> Progress() const;

  private:
    static constexpr int64_t kNotRunning = INT64_MIN;
    std::atomic<int64_t> m_nBeganNs{kNotRunning};
    std::atomic<int64_t> m_nElapsedNs{0}; // of the conversions that ended last
    std::atomic<uint32_t> m_nDone{0};
    std::atomic<uint32_t> m_nTotal{0};
    std::atomic<bool> m_bJudged{false};
    std::atomic<bool> m_bDoubtful{false};
    std::atomic<double> m_fElapsedUs{0.0};
    std::atomic<double> m_fExpectedUs{0.0};
};
