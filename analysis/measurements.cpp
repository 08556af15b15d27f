#include "analysis/measurements.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace analysis {
namespace {

// The levels of a sweep in (possibly fractional) codes.
struct LevelSums {
    double minimum = 0.0;
    double maximum = 0.0;
    double sum = 0.0;
    double sumOfSquares = 0.0;
};

// Blocks short enough that 32-bit sums of squares cannot overflow
// (16384 x 255^2 < 2^32), which lets the compiler use wide vector registers.
LevelSums SumLevels(std::span<const uint8_t> codes) {
    constexpr std::size_t kBlock = 16384;
    uint64_t total = 0, totalSquares = 0;
    uint8_t minimum = 255, maximum = 0;
    for (std::size_t start = 0; start < codes.size(); start += kBlock) {
        const std::size_t end = std::min(codes.size(), start + kBlock);
        uint32_t sum = 0, squares = 0;
        uint8_t lo = 255, hi = 0;
        for (std::size_t i = start; i < end; ++i) {
            const uint32_t c = codes[i];
            sum += c;
            squares += c * c;
            lo = std::min<uint8_t>(lo, codes[i]);
            hi = std::max<uint8_t>(hi, codes[i]);
        }
        total += sum;
        totalSquares += squares;
        minimum = std::min(minimum, lo);
        maximum = std::max(maximum, hi);
    }
    return {static_cast<double>(minimum), static_cast<double>(maximum), static_cast<double>(total),
            static_cast<double>(totalSquares)};
}

// A processed sweep's values carry fractions of a code: summed in double so
// a million samples lose none of them.
LevelSums SumLevels(std::span<const float> values) {
    LevelSums sums;
    sums.minimum = values.empty() ? 0.0 : values[0];
    sums.maximum = sums.minimum;
    for (const float value : values) {
        const double v = value;
        sums.sum += v;
        sums.sumOfSquares += v * v;
        sums.minimum = std::min(sums.minimum, v);
        sums.maximum = std::max(sums.maximum, v);
    }
    return sums;
}

// One whole period: from an edge to the next edge of the same direction, and
// the part of it spent above the mid-level.
struct Period {
    double length;
    double high;
};

// Edges of alternating direction, turned into whole periods as they come.
// Periods run from an edge of the first edge's direction to the next one.
class PeriodCollector {
  public:
    void Add(double time, bool rising) {
        if (m_nEdges == 0) {
            m_bFirstRising = rising;
        } else if (m_nEdges % 2 == 1) {
            m_fFirstPart = time - m_fStart;
        } else {
            const double length = time - m_fStart;
            m_periods.push_back({length, m_bFirstRising ? m_fFirstPart : length - m_fFirstPart});
        }
        if (m_nEdges % 2 == 0)
            m_fStart = time;
        ++m_nEdges;
    }
    std::vector<Period>& Periods() { return m_periods; }

  private:
    long m_nEdges = 0;
    bool m_bFirstRising = true;
    double m_fStart = 0.0;
    double m_fFirstPart = 0.0;
    std::vector<Period> m_periods;
};

// The first index from `i` on whose sample satisfies `hit`, or the size.
// Whole blocks without a hit are skipped with a test the compiler vectorises;
// the signal spends most of its samples between two edges.
template <class T, class Hit> std::size_t FindFirst(std::span<const T> s, std::size_t i, Hit hit) {
    constexpr std::size_t kBlock = 64;
    const std::size_t n = s.size();
    for (; i + kBlock <= n; i += kBlock) {
        unsigned any = 0;
        for (std::size_t j = 0; j < kBlock; ++j)
            any |= static_cast<unsigned>(hit(s[i + j]));
        if (any)
            break;
    }
    while (i < n && !hit(s[i]))
        ++i;
    return i;
}

// Finds the edges: the signal must reach `upper` to be high and `lower` to
// be low; each change of state is one edge, timed where it crossed `mid`.
template <class T>
void FindEdges(std::span<const T> s, double mid, T upper, T lower, PeriodCollector& tally) {
    const std::size_t n = s.size();
    const auto reachesHigh = [upper](T c) { return c >= upper; };
    const auto reachesLow = [lower](T c) { return c <= lower; };
    // The state at the start is whatever the signal first reaches.
    std::size_t i = FindFirst(s, 0, [upper, lower](T c) { return c >= upper || c <= lower; });
    if (i == n)
        return;
    bool high = s[i] >= upper;
    for (;;) {
        i = high ? FindFirst(s, i, reachesLow) : FindFirst(s, i, reachesHigh);
        if (i == n)
            return;
        // Back to the last crossing of the mid-level; it lies after the
        // previous edge, which left the signal on the other side of it.
        std::size_t k = i;
        if (high) {
            while (s[k - 1] <= mid)
                --k;
            const double a = s[k - 1], b = s[k];
            tally.Add(static_cast<double>(k - 1) + (a - mid) / (a - b), false);
        } else {
            while (s[k - 1] >= mid)
                --k;
            const double a = s[k - 1], b = s[k];
            tally.Add(static_cast<double>(k - 1) + (mid - a) / (b - a), true);
        }
        high = !high;
    }
}

Reading Value(double v) {
    return Reading{v, nullptr};
}
Reading Missing(const char* reason) {
    return Reading{0.0, reason};
}

// The periods that count: those within kPeriodTolerance of the median
// length. A sweep paced by port accesses can lose time when the machine is
// busy elsewhere; the one or two periods that straddle such a gap would
// otherwise pull the result off.
constexpr double kPeriodTolerance = 0.05;

struct PeriodSums {
    long count = 0;
    double length = 0.0;
    double high = 0.0;
};

PeriodSums SumTypicalPeriods(std::vector<Period>& periods) {
    std::vector<double> lengths(periods.size());
    for (std::size_t i = 0; i < periods.size(); ++i)
        lengths[i] = periods[i].length;
    const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    const double median = *middle;
    PeriodSums sums;
    for (const Period& p : periods) {
        if (std::fabs(p.length - median) <= kPeriodTolerance * median) {
            ++sums.count;
            sums.length += p.length;
            sums.high += p.high;
        }
    }
    return sums;
}

// The edge bands: for codes the whole codes at or past mid +- the
// hysteresis, for fractional values the bands themselves.
template <class T> T UpperBand(double mid) {
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(std::ceil(mid + kHysteresisCodes));
    return static_cast<T>(mid + kHysteresisCodes);
}
template <class T> T LowerBand(double mid) {
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(std::floor(mid - kHysteresisCodes));
    return static_cast<T>(mid - kHysteresisCodes);
}

template <class T>
void MeasureTiming(std::span<const T> codes, const LevelSums& levels, double samplePeriodUs,
                   SweepMeasurements& m) {
    const char* reason = nullptr;
    PeriodCollector edges;
    if (levels.maximum - levels.minimum <= 2.0 * kHysteresisCodes) {
        reason = kReasonFlat;
    } else {
        const double mid = (levels.minimum + levels.maximum) / 2.0;
        // Both lie within minimum..maximum, as the swing exceeds the band.
        FindEdges<T>(codes, mid, UpperBand<T>(mid), LowerBand<T>(mid), edges);
        if (edges.Periods().empty())
            reason = kReasonUnderOnePeriod;
    }
    if (reason) {
        m.frequency = m.period = m.duty = m.periods = Missing(reason);
        return;
    }
    const PeriodSums sums = SumTypicalPeriods(edges.Periods());
    m.periods = Value(static_cast<double>(sums.count));
    m.duty = Value(100.0 * sums.high / sums.length);
    const double seconds = sums.length / static_cast<double>(sums.count) * samplePeriodUs * 1e-6;
    if (std::isfinite(seconds) && seconds > 0.0) {
        m.period = Value(seconds);
        m.frequency = Value(1.0 / seconds);
    } else {
        m.period = m.frequency = Missing(kReasonNoSamplePeriod);
    }
}

} // namespace

namespace {

template <class T>
SweepMeasurements MeasureSamples(std::span<const T> codes, double samplePeriodUs,
                                 double inputCorrection) {
    SweepMeasurements m;
    if (codes.empty()) {
        m.minimum = m.maximum = m.peakToPeak = m.mean = m.rms = Missing(kReasonNoSamples);
        m.frequency = m.period = m.duty = m.periods = Missing(kReasonNoSamples);
        return m;
    }
    const LevelSums levels = SumLevels(codes);
    const double n = static_cast<double>(codes.size());
    const double voltsPerCode = CodeToVolts(1, inputCorrection);
    m.minimum = Value(levels.minimum * voltsPerCode);
    m.maximum = Value(levels.maximum * voltsPerCode);
    m.peakToPeak = Value((levels.maximum - levels.minimum) * voltsPerCode);
    m.mean = Value(levels.sum / n * voltsPerCode);
    m.rms = Value(std::sqrt(levels.sumOfSquares / n) * voltsPerCode);
    MeasureTiming(codes, levels, samplePeriodUs, m);
    return m;
}

} // namespace

SweepMeasurements MeasureSweep(std::span<const uint8_t> codes, double samplePeriodUs,
                               double inputCorrection) {
    return MeasureSamples(codes, samplePeriodUs, inputCorrection);
}

SweepMeasurements MeasureProcessedSweep(std::span<const float> values, double samplePeriodUs,
                                        double inputCorrection, std::span<const float> pairs) {
    SweepMeasurements m = MeasureSamples(values, samplePeriodUs, inputCorrection);
    if (values.empty() || pairs.size() < 2 * values.size())
        return m;
    // Peak detect: the extremes are those of the envelope, so the glitch
    // the mode is there to catch shows in them.
    float low = pairs[0], high = pairs[1];
    for (std::size_t i = 0; i < values.size(); ++i) {
        low = std::min(low, pairs[2 * i]);
        high = std::max(high, pairs[2 * i + 1]);
    }
    const double voltsPerCode = CodeToVolts(1, inputCorrection);
    m.minimum = Value(low * voltsPerCode);
    m.maximum = Value(high * voltsPerCode);
    m.peakToPeak = Value((high - low) * voltsPerCode);
    return m;
}

std::array<MeasurementRow, kMeasurementCount> MeasurementRows(const SweepMeasurements& m) {
    return {{
        {"Minimum", "V", m.minimum},
        {"Maximum", "V", m.maximum},
        {"Peak-to-peak", "V", m.peakToPeak},
        {"Mean", "V", m.mean},
        {"RMS", "V", m.rms},
        {"Frequency", "Hz", m.frequency},
        {"Period", "s", m.period},
        {"Duty", "%", m.duty},
        {"Periods", "", m.periods},
    }};
}

} // namespace analysis
