#include "analysis/measurements.h"

#include <algorithm>
#include <cmath>

namespace analysis {
namespace {

struct LevelSums {
    unsigned minimum = 255;
    unsigned maximum = 0;
    uint64_t sum = 0;
    uint64_t sumOfSquares = 0;
};

// Blocks short enough that 32-bit sums of squares cannot overflow
// (16384 x 255^2 < 2^32), which lets the compiler use wide vector registers.
LevelSums SumLevels(std::span<const uint8_t> codes) {
    constexpr std::size_t kBlock = 16384;
    LevelSums sums;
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
        sums.sum += sum;
        sums.sumOfSquares += squares;
        sums.minimum = std::min<unsigned>(sums.minimum, lo);
        sums.maximum = std::max<unsigned>(sums.maximum, hi);
    }
    return sums;
}

// Edges of alternating direction, counted as they come. Only the first edge,
// the latest edge of the first edge's direction, and the time spent in the
// first edge's state over the whole periods up to it are kept, so no list of
// edges is needed however many there are.
class EdgeTally {
  public:
    void Add(double time, bool rising) {
        if (m_nEdges == 0) {
            m_fFirst = time;
            m_bFirstRising = rising;
        }
        if (m_nEdges % 2 == 0) {
            m_fLastReference = time;
            m_fPartAtReference = m_fPart;
        } else {
            m_fPart += time - m_fPreviousTime;
        }
        m_fPreviousTime = time;
        ++m_nEdges;
    }

    // Whole periods between the first edge and the latest of its direction.
    long Periods() const { return m_nEdges > 0 ? (m_nEdges - 1) / 2 : 0; }
    double Span() const { return m_fLastReference - m_fFirst; }
    // Time above the mid-level within the whole periods.
    double HighTime() const {
        return m_bFirstRising ? m_fPartAtReference : Span() - m_fPartAtReference;
    }

  private:
    long m_nEdges = 0;
    bool m_bFirstRising = true;
    double m_fFirst = 0.0;
    double m_fPreviousTime = 0.0;
    double m_fLastReference = 0.0;
    double m_fPart = 0.0;
    double m_fPartAtReference = 0.0;
};

// Finds the edges: the signal must reach `upper` to be high and `lower` to
// be low; each change of state is one edge, timed where it crossed `mid`.
EdgeTally FindEdges(std::span<const uint8_t> s, double mid, int upper, int lower) {
    EdgeTally tally;
    const std::size_t n = s.size();
    std::size_t i = 0;
    // The state at the start is whatever the signal first reaches.
    while (i < n && s[i] < upper && s[i] > lower)
        ++i;
    if (i == n)
        return tally;
    bool high = s[i] >= upper;
    for (;;) {
        if (high) {
            while (i < n && s[i] > lower)
                ++i;
        } else {
            while (i < n && s[i] < upper)
                ++i;
        }
        if (i == n)
            return tally;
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

void MeasureTiming(std::span<const uint8_t> codes, const LevelSums& levels, double samplePeriodUs,
                   SweepMeasurements& m) {
    const char* reason = nullptr;
    EdgeTally edges;
    if (levels.maximum - levels.minimum <= 2u * kHysteresisCodes) {
        reason = kReasonFlat;
    } else {
        const double mid = (levels.minimum + levels.maximum) / 2.0;
        const int upper = static_cast<int>(std::ceil(mid + kHysteresisCodes));
        const int lower = static_cast<int>(std::floor(mid - kHysteresisCodes));
        edges = FindEdges(codes, mid, upper, lower);
        if (edges.Periods() < 1)
            reason = kReasonUnderOnePeriod;
    }
    if (reason) {
        m.frequency = m.period = m.duty = m.periods = Missing(reason);
        return;
    }
    const long periods = edges.Periods();
    m.periods = Value(static_cast<double>(periods));
    m.duty = Value(100.0 * edges.HighTime() / edges.Span());
    const double seconds = edges.Span() / periods * samplePeriodUs * 1e-6;
    if (std::isfinite(seconds) && seconds > 0.0) {
        m.period = Value(seconds);
        m.frequency = Value(1.0 / seconds);
    } else {
        m.period = m.frequency = Missing(kReasonNoSamplePeriod);
    }
}

} // namespace

SweepMeasurements MeasureSweep(std::span<const uint8_t> codes, double samplePeriodUs,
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
    m.mean = Value(static_cast<double>(levels.sum) / n * voltsPerCode);
    m.rms = Value(std::sqrt(static_cast<double>(levels.sumOfSquares) / n) * voltsPerCode);
    MeasureTiming(codes, levels, samplePeriodUs, m);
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
