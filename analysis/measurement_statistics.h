#pragma once
// Statistics of each measurement over the sweeps since the last reset:
// the latest value, minimum, maximum, mean, standard deviation and how many
// sweeps gave a value; a sweep in which a measurement had no value (a flat
// signal has no frequency) is not counted for it, only tallied as skipped.
//
// The mean and deviation are kept by Welford's running update, so hours of
// sweeps neither lose digits nor grow the memory. The deviation is the
// population's (divided by the count), defined from the first value on.
//
// Any change of the settings the sweeps are taken and shown with starts the
// statistics again: values taken at another time base or input range are not
// the same quantity measured again.

#include "analysis/measurements.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace analysis {

// One measurement's statistics.
class RunningStatistics {
  public:
    static constexpr const char* kReasonNoSweeps = "no sweep measured since the reset";
    static constexpr const char* kReasonNoValue = "no finite value";

    // A sweep's reading: counted when it has a value, skipped when not.
    void Add(const Reading& reading);

    const Reading& Current() const { return m_current; }
    uint64_t Count() const { return m_nCount; }
    uint64_t Skipped() const { return m_nSkipped; }
    // Each is missing (with a reason) until a value was counted.
    Reading Minimum() const;
    Reading Maximum() const;
    Reading Mean() const;
    Reading StandardDeviation() const;

  private:
    Reading m_current{0.0, kReasonNoSweeps};
    uint64_t m_nCount = 0;
    uint64_t m_nSkipped = 0;
    double m_fMinimum = 0.0;
    double m_fMaximum = 0.0;
    double m_fMean = 0.0;
    double m_fSquares = 0.0; // sum of squared distances from the running mean
};

// The settings whose change starts the statistics again: those of the
// acquisition, of the trigger, of the view's scales and the signal source.
// Compared as a whole; a new setting is one more member here.
struct StatisticsSettings {
    double samplePeriodUs = 0.0;
    double inputCorrection = 0.0;
    uint32_t sampleCount = 0;
    double timeBase = 0.0;    // view pixels per sample
    double yCorrection = 0.0; // view pixels per code
    int32_t triggerMode = 0;
    int32_t triggerSlope = 0;
    int32_t triggerLevel = 0;
    double triggerHysteresis = 0.0;
    double triggerHoldoff = 0.0;
    int32_t triggerPosition = 0;
    int32_t acquireType = 0;
    uint32_t acquireCount = 0;
    std::string source; // the live source in the user's words

    bool operator==(const StatisticsSettings&) const = default;
};

// Every measurement's statistics, in the order of MeasurementRows.
class MeasurementStatistics {
  public:
    // Starts again when settings differ from those of the last call (or of
    // the last Follow); returns true when it did.
    bool Follow(const StatisticsSettings& settings);
    // One sweep's measurements, taken with settings.
    bool Add(const SweepMeasurements& measurements, const StatisticsSettings& settings);
    // "Reset statistics": everything counted so far is dropped.
    void Reset();

    const RunningStatistics& Of(std::size_t row) const { return m_rows[row]; }
    // Sweeps counted since the reset.
    uint64_t Sweeps() const { return m_nSweeps; }

  private:
    std::array<RunningStatistics, kMeasurementCount> m_rows{};
    uint64_t m_nSweeps = 0;
    std::optional<StatisticsSettings> m_settings;
};

// The row of the named measurement ("Frequency"), or nothing.
std::optional<std::size_t> MeasurementRowIndex(std::string_view name);

} // namespace analysis
