#pragma once
// The acquisition types beyond the plain sweep: an average of sweeps, high
// resolution (each stored sample the mean of k conversions) and peak detect
// (each stored sample the lowest and highest of k conversions). Their
// samples are wider than a converter code: they go to the sample buffer's
// wide representation, beside the byte buffer the capture loop fills as it
// always has.

#include "acquisition/stop_poll.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class AcquireType : int32_t { kNormal = 0, kAverage = 1, kHighRes = 2, kPeak = 3 };

inline constexpr uint32_t kMinAverageCount = 2;
inline constexpr uint32_t kMaxAverageCount = 256;
inline constexpr uint32_t kMinResolutionFactor = 2;
inline constexpr uint32_t kMaxResolutionFactor = 64;

struct AcquireMode {
    AcquireType type = AcquireType::kNormal;
    uint32_t count = 1; // sweeps averaged, or conversions per stored sample
    bool operator==(const AcquireMode&) const = default;
    // Conversions behind each stored sample: k for high resolution and peak.
    uint32_t ConversionsPerSample() const {
        return type == AcquireType::kHighRes || type == AcquireType::kPeak ? count : 1;
    }
};

// "normal", "average:N", "hires:K", "peak" or "peak:K" (K = 16 when left
// out); nothing for anything else, with why in error.
std::optional<AcquireMode> ParseAcquireMode(std::string_view text, std::string* error = nullptr);
std::string AcquireModeText(const AcquireMode& mode);

// count samples, each the mean of k conversions (wide) and that mean rounded
// (dest, the byte buffer). False when a stop cut it short.
bool ReadHighResolution(uint8_t* dest, float* wide, uint32_t count, uint32_t k, uint16_t W,
                        StopPoll& stop);
// count samples, each the lowest and highest of k conversions (wide holds
// 2 x count values: low, high, low, high...) and their middle rounded down
// (dest). False when a stop cut it short.
bool ReadPeaks(uint8_t* dest, float* wide, uint32_t count, uint32_t k, uint16_t W, StopPoll& stop);

// The first crossing of the level in a sweep, looked for on the sweep
// smoothed over a few samples so noise moves it little; the signal must have
// been hysteresis codes on the near side first. Nothing when there is none.
std::optional<uint32_t> FindAlignmentCrossing(std::span<const uint8_t> sweep, double level,
                                              bool rising, double hysteresis);

// The average of the last N sweeps, each shifted so that its crossing lies
// where the first sweep's did: a strict window, the plain mean of the N
// latest (fewer while fewer have come), the oldest leaving as each new one
// comes. The sums are whole numbers of codes, so nothing drifts however
// long it runs. It keeps the N sweeps of the window (N x the sweep length
// in bytes). A sweep without a crossing is left out.
class SweepAverager {
  public:
    void Reset();
    // Adds the sweep to a window of n; false when it was left out.
    bool Add(std::span<const uint8_t> sweep, std::optional<uint32_t> crossing, uint32_t n);
    std::span<const float> Average() const { return m_average; }
    // Sweeps added since the last reset, and how many of them are in the window.
    uint32_t Sweeps() const { return m_nSweeps; }
    uint32_t InWindow() const { return static_cast<uint32_t>(m_window.size()); }

  private:
    // A sweep of the window: its codes and where its samples fall in the
    // average (sample i of the average is codes[i + shift]).
    struct Held {
        std::vector<uint8_t> codes;
        int64_t shift = 0;
    };
    void Accumulate(const Held& sweep, bool add);

    std::deque<Held> m_window; // oldest first
    std::vector<uint32_t> m_sums;
    std::vector<uint16_t> m_counts; // sweeps of the window that reach each sample
    std::vector<float> m_average;
    std::optional<uint32_t> m_anchor;
    uint32_t m_nSweeps = 0;
};
