#include "display/persistence.h"

#include "display/cdc.h"
#include "display/code_summary.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// A single hit is out of sight once it has decayed to this.
constexpr double kSightHits = 0.05;
// The scale factor of the store is kept below e^this before it is rescaled.
constexpr double kMaxExponent = 30.0;

} // namespace

namespace {

// The first sample after i drawn right of column x (x counted as TraceX
// counts, from the trace's start), or last: from the column's edge, then
// stepped past float rounding, instead of a look at every sample.
uint32_t FirstSampleRightOf(int x, uint32_t i, uint32_t start, uint32_t last, float timeBase,
                            double samplesPerPixel) {
    // Only a first guess (the steps below settle it): a product, not a division.
    const double edge = start + std::ceil((x + 1) * samplesPerPixel);
    uint32_t end = static_cast<uint32_t>(std::clamp<double>(edge, i + 1.0, last));
    while (end > i + 1 && TraceX(end - 1, start, timeBase) > x)
        --end;
    while (end < last && TraceX(end, start, timeBase) <= x)
        ++end;
    return end;
}

// The first sample drawn right of column x, counted from the trace's start
// (TraceX depends on that distance alone), or UINT32_MAX past the last.
uint32_t FirstOffsetRightOf(int x, float timeBase) {
    constexpr uint32_t kFar = std::numeric_limits<uint32_t>::max();
    if (x < 0)
        return 0;
    const double guess = std::ceil((x + 1.0) / static_cast<double>(timeBase));
    uint32_t k = static_cast<uint32_t>(std::clamp<double>(guess, 0.0, kFar));
    while (k > 0 && TraceX(k - 1, 0, timeBase) > x)
        --k;
    while (k < kFar && TraceX(k, 0, timeBase) <= x)
        ++k;
    return k;
}

} // namespace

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
    FindColumnEdges();
}

void Persistence::FindColumnEdges() {
    // The columns on screen and one either side; a sweep's runs outside
    // them (few, at large time bases) are searched for.
    m_columnEdges.clear();
    m_edgesFirstX = m_frame.scrollX - 1;
    const float timeBase = m_frame.geometry.timeBase;
    if (m_frame.clientWidth <= 0 || !(timeBase > 0.0f))
        return;
    for (int x = m_edgesFirstX; x <= m_frame.scrollX + m_frame.clientWidth + 1; ++x)
        m_columnEdges.push_back(FirstOffsetRightOf(x, timeBase));
}

uint32_t Persistence::RunEnd(int traceX, uint32_t i, uint32_t start, uint32_t last) const {
    const auto index = static_cast<std::size_t>(static_cast<int64_t>(traceX) - m_edgesFirstX);
    if (index < m_columnEdges.size())
        return static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{start} + m_columnEdges[index], uint64_t{last}));
    const float timeBase = m_frame.geometry.timeBase;
    return FirstSampleRightOf(traceX, i, start, last, timeBase,
                              1.0 / static_cast<double>(timeBase));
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
    // The height of each code, worked out once a sweep rather than four times a column.
    std::array<int, 256> rowOf{};
    for (int code = 0; code < 256; ++code)
        rowOf[static_cast<std::size_t>(code)] = TraceY(static_cast<uint8_t>(code), g);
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
    int previousY = rowOf[samples[i]];
    while (i < last) {
        const int traceX = TraceX(i, start, timeBase);
        const int x = traceX - frame.scrollX;
        const uint32_t runEnd = RunEnd(traceX, i, start, last);
        const CodeSummary s = SummarizeCodes(samples.subspan(i, runEnd - i));
        const int firstY = rowOf[s.first];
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
        CoverColumn(x, std::min({enterY, firstY, rowOf[s.highest]}),
                    std::max({enterY, firstY, rowOf[s.lowest]}), weight);
        previousX = x;
        previousY = rowOf[s.last];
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
    PersistenceThresholdsF thresholds{};
    for (std::size_t l = 0; l < thresholds.size(); ++l)
        thresholds[l] = static_cast<float>(PersistenceThresholds()[l] / factor);
    const PersistenceLevelTable levels(thresholds);
    const CRect clip = dc.GetClipBox();
    const int first = std::max(0, clip.left - frame.scrollX);
    const int end = std::min(frame.clientWidth, clip.right - frame.scrollX);
    CPoint offset;
    if (QImage* image = dc.PixelImage(offset))
        DrawPixels(*image, offset, first, end, levels);
    else
        DrawLines(dc, first, end, levels);
}

void Persistence::ForgetColumn(int x) {
    if (m_fade) {
        m_columnTop[x] = m_nHeight;
        m_columnBottom[x] = -1;
    }
}

void Persistence::DrawPixels(QImage& image, CPoint offset, int first, int end,
                             const PersistenceLevelTable& levels) {
    const auto& colours = PersistencePixels();
    const float lowest = levels.Lowest();
    const std::ptrdiff_t stride = image.bytesPerLine() / 4;
    auto* const bits = reinterpret_cast<QRgb*>(image.bits());
    // The layer's rows that are rows of the image.
    const int rowBegin = std::max(0, -offset.y);
    const int rowEnd = std::min(m_nHeight, image.height() - offset.y);
    const int shiftX = m_frame.scrollX + offset.x;
    first = std::max(first, -shiftX);
    end = std::min(end, image.width() - shiftX);
    for (int x = first; x < end; ++x) {
        const float* column = m_hits.data() + static_cast<std::size_t>(x) * m_nHeight;
        QRgb* pixel = bits + (x + shiftX) + std::ptrdiff_t(offset.y) * stride;
        bool seen = false;
        const int top = m_columnTop[x];
        const int bottom = m_columnBottom[x];
        for (int y = std::max(top, rowBegin); y <= std::min(bottom, rowEnd - 1); ++y) {
            const float hits = column[y];
            if (hits < lowest)
                continue;
            seen = true;
            pixel[y * stride] = colours[static_cast<std::size_t>(levels.LevelOf(hits))];
        }
        // Rows beyond the image count for the column too.
        for (int y = top; !seen && y <= bottom; ++y)
            seen = column[y] >= lowest;
        if (!seen)
            ForgetColumn(x);
    }
}

void Persistence::DrawLines(CDC& dc, int first, int end, const PersistenceLevelTable& levels) {
    // One pen per step, made once per paint; each column drawn as runs of
    // one step.
    std::vector<CPen> pens;
    pens.reserve(kPersistenceLevels);
    for (int level = 1; level <= kPersistenceLevels; ++level)
        pens.emplace_back(PS_SOLID, 0, PersistenceColour(level));
    CPen* initial = nullptr;
    int selected = 0;
    for (int x = first; x < end; ++x) {
        const float* column = m_hits.data() + static_cast<std::size_t>(x) * m_nHeight;
        int y = m_columnTop[x];
        bool seen = false;
        while (y <= m_columnBottom[x]) {
            const int level = levels.LevelOf(column[y]);
            int runEnd = y + 1;
            while (runEnd <= m_columnBottom[x] && levels.LevelOf(column[runEnd]) == level)
                ++runEnd;
            if (level > 0) {
                seen = true;
                if (level != selected) {
                    CPen* previous = dc.SelectObject(&pens[static_cast<std::size_t>(level - 1)]);
                    if (!initial)
                        initial = previous;
                    selected = level;
                }
                dc.MoveTo(x + m_frame.scrollX, y);
                dc.LineTo(x + m_frame.scrollX, runEnd);
            }
            y = runEnd;
        }
        if (!seen)
            ForgetColumn(x);
    }
    dc.Flush();
    if (initial)
        dc.SelectObject(initial);
}
