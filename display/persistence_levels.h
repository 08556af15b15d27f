#pragma once
// The intensity steps of persistence: where each begins, its colour, and a
// table that gives the step of a stored value without searching the
// thresholds, for the thousands of pixels a paint looks at.

#include <QColor>
#include <array>
#include <bit>
#include <cstdint>

// The intensity steps drawn (the lightest is a single fading hit).
inline constexpr int kPersistenceLevels = 16;

// The colour of intensity step 1 .. kPersistenceLevels.
QColor PersistenceColour(int level);
// The step of a pixel's intensity in hits: 0 below sight.
int PersistenceLevel(double hits);

// The hits at which each step begins: logarithmic, so that one more overlap
// always shows.
const std::array<double, kPersistenceLevels>& PersistenceThresholds();

using PersistenceThresholdsF = std::array<float, kPersistenceLevels>;

// The step of a value against thresholds given in the store's own scale:
// how many thresholds are at or below it, exactly as a search of them would
// say. The steps are about 40 % apart, so a slice of one eighth of an octave
// of the float's range (its exponent and first three fraction bits) holds at
// most one threshold: the count below the slice comes from a table and one
// comparison settles the threshold inside it. Thresholds that do not part
// that way (two in one slice, say after an extreme rescale) are searched.
class PersistenceLevelTable {
  public:
    explicit PersistenceLevelTable(const PersistenceThresholdsF& thresholds);

    // Below this a value is out of sight (step 0).
    float Lowest() const { return m_thresholds.front(); }

    int LevelOf(float hits) const {
        if (hits < m_thresholds.front())
            return 0;
        if (hits >= m_thresholds.back())
            return kPersistenceLevels;
        if (m_bSearch)
            return SearchedLevel(hits);
        const std::size_t slice = SliceOf(hits) - m_firstSlice;
        return m_below[slice] + (hits >= m_inside[slice] ? 1 : 0);
    }

    // The search the table stands for (the reference it is checked against).
    int SearchedLevel(float hits) const;

  private:
    static constexpr int kFractionBits = 3;
    // The slices a table covers; wider spans are searched.
    static constexpr uint32_t kMaxSlices = 256;
    static uint32_t SliceOf(float value) {
        // Non-negative floats order as their bits do; the sign is never set
        // on a store's values and is dropped so that -0 counts as 0.
        return (std::bit_cast<uint32_t>(value) & 0x7fffffffu) >> (23 - kFractionBits);
    }

    PersistenceThresholdsF m_thresholds;
    bool m_bSearch = false;
    uint32_t m_firstSlice = 0;
    std::array<uint8_t, kMaxSlices> m_below{}; // thresholds in earlier slices
    std::array<float, kMaxSlices> m_inside{};  // the one in the slice, or infinity
};

// The colours of steps 0 .. kPersistenceLevels as pixels (step 0 unused).
const std::array<QRgb, kPersistenceLevels + 1>& PersistencePixels();
