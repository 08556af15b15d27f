/*
 * Turns hits into intensity steps and steps into colours. The thresholds and pixel colours are
 * built once, on first use; a level table is built from thresholds the caller has scaled, and
 * falls back to a binary search where its slices cannot tell them apart.
 */
#include "display/persistence_levels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A single hit is out of sight once it has decayed to this.
constexpr double kSightHits = 0.05;
// Hits at or beyond this draw at the darkest step.
constexpr double kFullHits = 8.0;

} // namespace

// Blends linearly over steps 1 to 16: step 1 gives (205, 235, 205), step 8 (109, 186, 128) and
// step 16 (0, 130, 40).
QColor PersistenceColour(int level) {
    // From a pale green for a fading hit to a deep green where many overlap.
    const double f = static_cast<double>(level - 1) / (kPersistenceLevels - 1);
    const auto mix = [f](int light, int dark) {
        return static_cast<int>(std::lround(light + (dark - light) * f));
    };
    return QColor(mix(205, 0), mix(235, 130), mix(205, 40));
}

const std::array<double, kPersistenceLevels>& PersistenceThresholds() {
    static const std::array<double, kPersistenceLevels> thresholds = [] {
        std::array<double, kPersistenceLevels> t{};
        for (int l = 0; l < kPersistenceLevels; ++l)
            t[static_cast<std::size_t>(l)] =
                kSightHits *
                std::pow(kFullHits / kSightHits, static_cast<double>(l) / (kPersistenceLevels - 1));
        return t;
    }();
    return thresholds;
}

// Counts the thresholds at or below hits, so a value equal to a threshold has reached its step.
// One hit gives step 9, two give step 11.
int PersistenceLevel(double hits) {
    const auto& t = PersistenceThresholds();
    return static_cast<int>(std::upper_bound(t.begin(), t.end(), hits) - t.begin());
}

const std::array<QRgb, kPersistenceLevels + 1>& PersistencePixels() {
    static const std::array<QRgb, kPersistenceLevels + 1> pixels = [] {
        std::array<QRgb, kPersistenceLevels + 1> p{};
        for (int level = 1; level <= kPersistenceLevels; ++level)
            p[static_cast<std::size_t>(level)] = PersistenceColour(level).rgb();
        return p;
    }();
    return pixels;
}

PersistenceLevelTable::PersistenceLevelTable(const PersistenceThresholdsF& thresholds)
    : m_thresholds(thresholds) {
    // A NaN fails the comparison with zero too, so it also leads to the search.
    const bool ordered =
        std::all_of(thresholds.begin(), thresholds.end(), [](float t) { return t >= 0.0f; }) &&
        std::is_sorted(thresholds.begin(), thresholds.end());
    m_firstSlice = SliceOf(thresholds.front());
    // Unscaled thresholds, 0.05 to 8, span about 60 slices. The order test comes first because the
    // unsigned difference would wrap if the last were below the first.
    if (!ordered || SliceOf(thresholds.back()) - m_firstSlice >= kMaxSlices) {
        m_bSearch = true;
        return;
    }
    // Infinity makes the comparison in LevelOf fail for finite hits in a slice without a
    // threshold.
    m_inside.fill(std::numeric_limits<float>::infinity());
    std::array<bool, kMaxSlices> taken{};
    for (const float t : thresholds) {
        const uint32_t slice = SliceOf(t) - m_firstSlice;
        if (taken[slice]) {
            m_bSearch = true;
            return;
        }
        taken[slice] = true;
        m_inside[slice] = t;
    }
    uint8_t below = 0;
    for (uint32_t slice = 0; slice < kMaxSlices; ++slice) {
        // Stored before counting the slice's own threshold, which LevelOf adds by comparison.
        // Unscaled, 0.06 falls in slice 3, after 0.05 in slice 0 and before 0.0701 in slice 4, so
        // it gets step 1.
        m_below[slice] = below;
        below = static_cast<uint8_t>(below + (taken[slice] ? 1 : 0));
    }
}

int PersistenceLevelTable::SearchedLevel(float hits) const {
    return static_cast<int>(std::upper_bound(m_thresholds.begin(), m_thresholds.end(), hits) -
                            m_thresholds.begin());
}
