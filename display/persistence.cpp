#include "display/persistence.h"

#include "display/cdc.h"
#include "display/code_summary.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A single hit is out of sight once it has decayed to this.
constexpr double kSightHits = 0.05;
// Hits at or beyond this draw at the darkest step.
constexpr double kFullHits = 8.0;
// The scale factor of the store is kept below e^this before it is rescaled.
constexpr double kMaxExponent = 30.0;

} // namespace

QColor PersistenceColour(int level) {
    // From a pale green for a fading hit to a deep green where many overlap.
    const double f = static_cast<double>(level - 1) / (kPersistenceLevels - 1);
    const auto mix = [f](int light, int dark) {
        return static_cast<int>(std::lround(light + (dark - light) * f));
    };
    return Rgb(mix(205, 0), mix(235, 130), mix(205, 40));
}

namespace {

// The hits at which each step begins: logarithmic, so that one more overlap
// always shows.
const std::array<double, kPersistenceLevels>& LevelThresholds() {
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

int LevelAmong(const std::array<float, kPersistenceLevels>& thresholds, float hits) {
    return static_cast<int>(std::upper_bound(thresholds.begin(), thresholds.end(), hits) -
                            thresholds.begin());
}

} // namespace

namespace {

// The first sample after i drawn right of column x (x counted as TraceX
// counts, from the trace's start), or last: from the column's edge, then
// stepped past float rounding, instead of a look at every sample.
uint32_t FirstSampleRightOf(int x, uint32_t i, uint32_t start, uint32_t last, float timeBase) {
    const double edge = start + std::ceil((x + 1) / static_cast<double>(timeBase));
    uint32_t end = static_cast<uint32_t>(std::clamp<double>(edge, i + 1.0, last));
    while (end > i + 1 && TraceX(end - 1, start, timeBase) > x)
        --end;
    while (end < last && TraceX(end, start, timeBase) <= x)
        ++end;
    return end;
}

} // namespace

int PersistenceLevel(double hits) {
    const auto& t = LevelThresholds();
    return static_cast<int>(std::upper_bound(t.begin(), t.end(), hits) - t.begin());
}

Persistence::Persistence(std::function<double()> now) : m_now(std::move(now)) {}

void Persistence::SetFadeSeconds(std::optional<double> seconds) {
    if (seconds)
        seconds = std::clamp(*seconds, kMinPersistenceSeconds, kMaxPersistenceSeconds);
    m_fade = seconds;
    Clear();
}

void Persistence::Clear() {
    std::fill(m_hits.begin(), m_hits.end(), 0.0f);
    std::fill(m_columnTop.begin(), m_columnTop.end(), m_nHeight);
    std::fill(m_columnBottom.begin(), m_columnBottom.end(), -1);
    m_origin = m_now();
}

double Persistence::Rate() const {
    // e^(-k T) = kSightHits: one hit is out of sight after the fade time.
    return m_fade ? -std::log(kSightHits) / *m_fade : 0.0;
}

void Persistence::Reset(const PersistenceFrame& frame) {
    m_frame = frame;
    m_nHeight = std::max(frame.geometry.clientHeight, 0);
    const auto width = static_cast<std::size_t>(std::max(frame.clientWidth, 0));
    m_hits.assign(width * static_cast<std::size_t>(m_nHeight), 0.0f);
    m_columnTop.assign(width, m_nHeight);
    m_columnBottom.assign(width, -1);
    m_origin = m_now();
}

void Persistence::Rescale(double t) {
    const double factor = std::exp(-Rate() * (t - m_origin));
    for (float& h : m_hits)
        h = static_cast<float>(h * factor);
    m_origin = t;
}

void Persistence::CoverColumn(int x, int yTop, int yBottom, float weight) {
    if (x < 0 || x >= m_frame.clientWidth)
        return;
    yTop = std::max(yTop, 0);
    yBottom = std::min(yBottom, m_nHeight - 1);
    if (yTop > yBottom)
        return;
    float* column = m_hits.data() + static_cast<std::size_t>(x) * m_nHeight;
    for (int y = yTop; y <= yBottom; ++y)
        column[y] += weight;
    m_columnTop[x] = std::min(m_columnTop[x], yTop);
    m_columnBottom[x] = std::max(m_columnBottom[x], yBottom);
}

void Persistence::AddSweep(std::span<const uint8_t> samples, uint32_t start, uint32_t end,
                           const PersistenceFrame& frame) {
    if (!(frame == m_frame) || m_hits.empty())
        Reset(frame);
    const float timeBase = frame.geometry.timeBase;
    if (end <= start || frame.clientWidth <= 0 || !(timeBase > 0.0f))
        return;
    const double t = m_now();
    if (Rate() * (t - m_origin) > kMaxExponent)
        Rescale(t);
    const auto weight = static_cast<float>(std::exp(Rate() * (t - m_origin)));
    const TraceGeometry& g = frame.geometry;
    // The samples whose x lies on screen, one either side for the joins.
    const auto indexAt = [&](double x) {
        const double i = start + std::floor(x / timeBase);
        return static_cast<uint32_t>(std::clamp<double>(i, start, end));
    };
    uint32_t i = indexAt(frame.scrollX) > start ? indexAt(frame.scrollX) - 1 : start;
    const uint32_t last = std::min(end, indexAt(frame.scrollX + frame.clientWidth) + 2);
    if (i >= last)
        return;
    // Each column from the previous column's last code through its own
    // lowest and highest (the pixels the trace covers there); a segment
    // across several columns covers each at the heights it passes.
    // The first run enters its column at its own height.
    int previousX = TraceX(i, start, timeBase) - frame.scrollX - 1;
    int previousY = TraceY(samples[i], g);
    while (i < last) {
        const int traceX = TraceX(i, start, timeBase);
        const int x = traceX - frame.scrollX;
        const uint32_t runEnd = FirstSampleRightOf(traceX, i, start, last, timeBase);
        const CodeSummary s = SummarizeCodes(samples.subspan(i, runEnd - i));
        const int firstY = TraceY(s.first, g);
        // Where the trace enters this column: straight from the previous
        // point beside it, or at the end of a segment across the columns
        // between, each of which it covers at the heights it passes there.
        int enterY = previousY;
        if (x > previousX + 1) {
            const double dx = x - previousX;
            for (int c = previousX + 1; c < x; ++c) {
                const double ya = previousY + (c - previousX) / dx * (firstY - previousY);
                const double yb = previousY + (c + 1 - previousX) / dx * (firstY - previousY);
                CoverColumn(c, static_cast<int>(std::floor(std::min(ya, yb))),
                            static_cast<int>(std::ceil(std::max(ya, yb))), weight);
            }
            enterY = firstY;
        }
        CoverColumn(x, std::min({enterY, firstY, TraceY(s.highest, g)}),
                    std::max({enterY, firstY, TraceY(s.lowest, g)}), weight);
        previousX = x;
        previousY = TraceY(s.last, g);
        i = runEnd;
    }
}

double Persistence::HitsAt(int x, int y) const {
    if (x < 0 || x >= m_frame.clientWidth || y < 0 || y >= m_nHeight)
        return 0.0;
    const double factor = std::exp(-Rate() * (m_now() - m_origin));
    return m_hits[static_cast<std::size_t>(x) * m_nHeight + y] * factor;
}

void Persistence::Draw(CDC& dc, const PersistenceFrame& frame) {
    if (!(frame == m_frame) || m_hits.empty())
        return;
    const double factor = std::exp(-Rate() * (m_now() - m_origin));
    // The steps' thresholds in the store's scale: no decay per pixel.
    std::array<float, kPersistenceLevels> thresholds{};
    for (std::size_t l = 0; l < thresholds.size(); ++l)
        thresholds[l] = static_cast<float>(LevelThresholds()[l] / factor);
    // One pen per step, made once per paint; each column drawn as runs of
    // one step.
    std::vector<CPen> pens;
    pens.reserve(kPersistenceLevels);
    for (int level = 1; level <= kPersistenceLevels; ++level)
        pens.emplace_back(PS_SOLID, 0, PersistenceColour(level));
    CPen* initial = nullptr;
    int selected = 0;
    const CRect clip = dc.GetClipBox();
    const int firstColumn = std::max(0, clip.left - frame.scrollX);
    const int endColumn = std::min(frame.clientWidth, clip.right - frame.scrollX);
    for (int x = firstColumn; x < endColumn; ++x) {
        const float* column = m_hits.data() + static_cast<std::size_t>(x) * m_nHeight;
        int y = m_columnTop[x];
        bool seen = false;
        while (y <= m_columnBottom[x]) {
            const int level = LevelAmong(thresholds, column[y]);
            int runEnd = y + 1;
            while (runEnd <= m_columnBottom[x] && LevelAmong(thresholds, column[runEnd]) == level)
                ++runEnd;
            if (level > 0) {
                seen = true;
                if (level != selected) {
                    CPen* previous = dc.SelectObject(&pens[static_cast<std::size_t>(level - 1)]);
                    if (!initial)
                        initial = previous;
                    selected = level;
                }
                dc.MoveTo(x + frame.scrollX, y);
                dc.LineTo(x + frame.scrollX, runEnd);
            }
            y = runEnd;
        }
        // A column all faded needs no look next time.
        if (!seen && m_fade) {
            m_columnTop[x] = m_nHeight;
            m_columnBottom[x] = -1;
        }
    }
    dc.Flush();
    if (initial)
        dc.SelectObject(initial);
}
