/*
 * Folds each sweep's readings into one running tally per measurement row, without keeping the
 * readings. MeasurementStatistics::Add first lets Follow drop the old tallies if the settings
 * changed, then feeds the rows by index. The getters turn a tally back into a Reading, through
 * CountedValue.
 */
#include "analysis/measurement_statistics.h"

#include <algorithm>
#include <cmath>

namespace analysis {

void RunningStatistics::Add(const Reading& reading) {
    m_current = reading;
    if (!reading.Valid() || !std::isfinite(reading.value)) {
        // An invalid reading keeps its own reason; a NaN or infinity that claims to be valid gets
        // one here.
        if (reading.Valid())
            m_current = {0.0, kReasonNoValue};
        ++m_nSkipped;
        return;
    }
    const double x = reading.value;
    ++m_nCount;
    if (m_nCount == 1) {
        m_fMinimum = m_fMaximum = m_fMean = x;
        m_fSquares = 0.0;
        return;
    }
    m_fMinimum = std::min(m_fMinimum, x);
    m_fMaximum = std::max(m_fMaximum, x);
    // The old mean gives delta, the new one the second factor: 2 then 4 gives delta 2, mean 3,
    // squares 2 and deviation 1.
    const double delta = x - m_fMean;
    m_fMean += delta / static_cast<double>(m_nCount);
    m_fSquares += delta * (x - m_fMean);
}

namespace {

Reading CountedValue(uint64_t count, double value) {
    return count == 0 ? Reading{0.0, RunningStatistics::kReasonNoSweeps} : Reading{value, nullptr};
}

} // namespace

Reading RunningStatistics::Minimum() const {
    return CountedValue(m_nCount, m_fMinimum);
}
Reading RunningStatistics::Maximum() const {
    return CountedValue(m_nCount, m_fMaximum);
}
Reading RunningStatistics::Mean() const {
    return CountedValue(m_nCount, m_fMean);
}
// With no values this computes 0/0, which CountedValue discards.
Reading RunningStatistics::StandardDeviation() const {
    // Rounding can leave a tiny negative sum for identical values.
    return CountedValue(m_nCount,
                        std::sqrt(std::max(0.0, m_fSquares) / static_cast<double>(m_nCount)));
}

bool MeasurementStatistics::Follow(const StatisticsSettings& settings) {
    // The first call has nothing to compare with, so it returns false.
    const bool changed = m_settings && *m_settings != settings;
    if (changed)
        Reset();
    m_settings = settings;
    return changed;
}

bool MeasurementStatistics::Add(const SweepMeasurements& measurements,
                                const StatisticsSettings& settings) {
    const bool changed = Follow(settings);
    const auto rows = MeasurementRows(measurements);
    for (std::size_t i = 0; i < rows.size(); ++i)
        m_rows[i].Add(rows[i].reading);
    ++m_nSweeps;
    return changed;
}

// m_settings stays, so the next Follow can still notice a change.
void MeasurementStatistics::Reset() {
    m_rows = {};
    m_nSweeps = 0;
}

std::optional<std::size_t> MeasurementRowIndex(std::string_view name) {
    const auto rows = MeasurementRows(SweepMeasurements{});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (name == rows[i].name)
            return i;
    }
    return std::nullopt;
}

} // namespace analysis
