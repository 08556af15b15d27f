/*
 * Converts acquisition modes to and from text, takes sweeps that spend several conversions on each
 * stored sample, and averages successive sweeps. The two readers fill a byte array and a float
 * array side by side, through RunInChunks so that a stop can end them early. For averaging, a
 * crossing index such as FindAlignmentCrossing returns lets SweepAverager::Add line each sweep up
 * with the first one. Add keeps running sums and counts per sample, takes old sweeps out of them
 * as new ones come, and works out the mean again after each accepted sweep.
 */
#include "acquisition/acquire_mode.h"

#include "acquisition/port.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

std::optional<uint32_t> ParseCount(std::string_view text) {
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters, as in "16x"; empty text, a sign or a value too
    // large for 32 bits already fails through ec.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<AcquireMode> Fail(std::string* error, std::string why) {
    if (error)
        *error = std::move(why);
    return std::nullopt;
}

// Samples a crossing is smoothed over: noise of a code or two then moves
// it by less than a sample.
constexpr uint32_t kSmoothing = 8;

} // namespace

std::optional<AcquireMode> ParseAcquireMode(std::string_view text, std::string* error) {
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const bool hasValue = colon != std::string_view::npos;
    const std::string_view valueText = hasValue ? text.substr(colon + 1) : std::string_view();
    // Any colon rules this case out, so "normal:" and "normal:4" both end in the unknown type
    // error.
    if (name == "normal" && !hasValue)
        return AcquireMode{};
    if (name == "average" || name == "hires" || name == "peak") {
        const bool average = name == "average";
        const uint32_t low = average ? kMinAverageCount : kMinResolutionFactor;
        const uint32_t high = average ? kMaxAverageCount : kMaxResolutionFactor;
        const std::string range = std::to_string(low) + " to " + std::to_string(high);
        if (!hasValue && name != "peak")
            return Fail(error, std::string(name) + " needs a count: " + std::string(name) + ":" +
                                   (average ? "N" : "K") + " (" + range + ")");
        // Only a bare "peak" gets 16. With "peak:" the value is present but empty, so ParseCount
        // refuses it.
        const std::optional<uint32_t> count = hasValue ? ParseCount(valueText) : 16u;
        if (!count || *count < low || *count > high)
            return Fail(error, "the count of " + std::string(name) + " must be " + range);
        const AcquireType type = average           ? AcquireType::kAverage
                                 : name == "hires" ? AcquireType::kHighRes
                                                   : AcquireType::kPeak;
        return AcquireMode{type, *count};
    }
    return Fail(error, "unknown acquisition type '" + std::string(text) +
                           "' (normal, average:N, hires:K, peak)");
}

// Text written for a mode within the limits parses back to an equal mode; a bare "peak" comes back
// as "peak:16".
std::string AcquireModeText(const AcquireMode& mode) {
    switch (mode.type) {
    case AcquireType::kAverage:
        return "average:" + std::to_string(mode.count);
    case AcquireType::kHighRes:
        return "hires:" + std::to_string(mode.count);
    case AcquireType::kPeak:
        return "peak:" + std::to_string(mode.count);
    case AcquireType::kNormal:
        break;
    }
    return "normal";
}

bool ReadHighResolution(uint8_t* dest, float* wide, uint32_t count, uint32_t k, uint16_t W,
                        StopPoll& stop) {
    const float scale = 1.0f / static_cast<float>(k);
    const auto convert = [&](uint32_t i) {
        uint32_t sum = 0;
        for (uint32_t j = 0; j < k; ++j)
            sum += ConvertSample(W);
        wide[i] = static_cast<float>(sum) * scale;
        // Adding k / 2 before the whole-number division rounds to nearest, halves up: with k = 4
        // and a sum of 10, (10 + 2) / 4 gives 3, while wide keeps 2.5.
        dest[i] = static_cast<uint8_t>((sum + k / 2) / k);
        return true;
    };
    // A conversion makes W + 2 port accesses (W strobes, the read, the idle write), and a stored
    // sample takes k conversions: W = 3 and k = 16 make 80.
    const uint32_t chunk = IterationsPerStopCheck((uint32_t{W} + 2) * k);
    return RunInChunks(count, chunk, stop, convert) == LoopEnd::kFinished;
}

bool ReadPeaks(uint8_t* dest, float* wide, uint32_t count, uint32_t k, uint16_t W, StopPoll& stop) {
    // With k = 0 no conversion would run and the starting values 255 and 0 would be stored as the
    // low and high.
    k = std::clamp(k, 1u, kMaxResolutionFactor);
    const auto convert = [&](uint32_t i) {
        uint8_t low = 255;
        uint8_t high = 0;
        for (uint32_t j = 0; j < k; ++j) {
            const uint8_t code = ConvertSample(W);
            low = std::min(low, code);
            high = std::max(high, code);
        }
        wide[2 * i] = low;
        wide[2 * i + 1] = high;
        dest[i] = static_cast<uint8_t>((uint32_t{low} + high) / 2);
        return true;
    };
    const uint32_t chunk = IterationsPerStopCheck((uint32_t{W} + 2) * k);
    return RunInChunks(count, chunk, stop, convert) == LoopEnd::kFinished;
}

std::optional<uint32_t> FindAlignmentCrossing(std::span<const uint8_t> sweep, double level,
                                              bool rising, double hysteresis) {
    // The first window only supplies prev, so one comparison needs at least one sample more than a
    // window.
    if (sweep.size() < kSmoothing + 1)
        return std::nullopt;
    // The sum of a window of kSmoothing samples, compared with the level
    // times the window: no division per sample.
    const double target = level * kSmoothing;
    // Scaled like the target: for a rising crossing at level 128 with hysteresis 4, the target is
    // 1024 and the sum must first fall to 992 or below.
    const double armAt = (rising ? level - hysteresis : level + hysteresis) * kSmoothing;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kSmoothing; ++i)
        sum += sweep[i];
    bool armed = false;
    double prev = sum;
    for (uint32_t i = kSmoothing; i < sweep.size(); ++i) {
        sum += sweep[i];
        sum -= sweep[i - kSmoothing];
        const double cur = sum;
        // Tested before arming below, so the window that arms the search cannot itself count as
        // the crossing.
        if (armed && (rising ? prev < target && cur >= target : prev > target && cur <= target))
            return i - kSmoothing / 2; // the middle of the window
        if (rising ? cur <= armAt : cur >= armAt)
            armed = true;
        prev = cur;
    }
    return std::nullopt;
}

void SweepAverager::Reset() {
    m_window.clear();
    m_sums.clear();
    m_counts.clear();
    m_average.clear();
    m_anchor.reset();
    m_nSweeps = 0;
}

void SweepAverager::Accumulate(const Held& sweep, bool add) {
    const int64_t size = static_cast<int64_t>(m_sums.size());
    // Limits i so that i + shift stays inside the sweep. With 1000 samples, a shift of 30 covers 0
    // to 969 and a shift of -30 covers 30 to 999. This relies on codes being as long as the sums,
    // which Add ensures by resetting when the length changes.
    const int64_t from = std::max<int64_t>(0, -sweep.shift);
    const int64_t to = std::min<int64_t>(size, size - sweep.shift);
    uint32_t* sums = m_sums.data();
    uint16_t* counts = m_counts.data();
    const uint8_t* source = sweep.codes.data() + sweep.shift;
    // Two plain loops the compiler vectorises: this runs twice a sweep.
    if (add) {
        for (int64_t i = from; i < to; ++i) {
            sums[i] += source[i];
            ++counts[i];
        }
    } else {
        for (int64_t i = from; i < to; ++i) {
            sums[i] -= source[i];
            --counts[i];
        }
    }
}

bool SweepAverager::Add(std::span<const uint8_t> sweep, std::optional<uint32_t> crossing,
                        uint32_t n) {
    if (!crossing)
        return false;
    if (m_sums.size() != sweep.size()) {
        Reset();
        m_sums.assign(sweep.size(), 0);
        m_counts.assign(sweep.size(), 0);
        m_average.assign(sweep.size(), 0.0f);
    }
    // The anchor outlives the sweep that set it: it stays after that sweep leaves the window,
    // until Reset, so the average does not move sideways.
    if (!m_anchor)
        m_anchor = *crossing;
    const std::size_t limit = std::clamp<uint32_t>(n, 1, kMaxAverageCount);
    // The oldest sweeps leave; the last of them lends its storage to the new one.
    Held incoming;
    // A loop, because n may have shrunk since the last call: going from 16 held sweeps to n = 4
    // removes 13, and the new one makes 4. Each sweep leaves with the shift it was added with, so
    // the sums and counts return exactly.
    while (m_window.size() >= limit) {
        Accumulate(m_window.front(), false);
        incoming = std::move(m_window.front());
        m_window.pop_front();
    }
    incoming.codes.assign(sweep.begin(), sweep.end());
    // Both are made signed first, as a crossing may lie before the anchor. A crossing at 530 with
    // the anchor at 500 gives 30, so average sample 500 reads code 530.
    incoming.shift = static_cast<int64_t>(*crossing) - static_cast<int64_t>(*m_anchor);
    Accumulate(incoming, true);
    m_window.push_back(std::move(incoming));

    const std::size_t size = m_sums.size();
    const uint32_t* sums = m_sums.data();
    const uint16_t* counts = m_counts.data();
    float* average = m_average.data();
    for (std::size_t i = 0; i < size; ++i) {
        // A sample no sweep of the window reaches reads 0, as before any came.
        const float count = counts[i] ? static_cast<float>(counts[i]) : 1.0f;
        average[i] = static_cast<float>(sums[i]) / count;
    }
    ++m_nSweeps;
    return true;
}
