#include "display/trace.h"

#include "display/cdc.h"

#include <algorithm>
#include <cmath>

uint32_t ComputeScrollWidth(float timeBase, uint32_t sampleCount) {
    const auto tenths = static_cast<uint32_t>(std::ceil(static_cast<double>(timeBase) * 10.0));
    const uint32_t width = tenths * sampleCount / 10;
    return std::min<uint32_t>(width, kMaxCoordinate);
}

namespace {

bool RisingConfirmed(const uint8_t* s, uint32_t a) {
    return s[a + 1] >= s[a] && s[a + 2] >= s[a + 1];
}

bool FallingConfirmed(const uint8_t* s, uint32_t a) {
    for (uint32_t k = 1; k <= 5; ++k)
        if (s[a + k] > s[a + k - 1])
            return false;
    return true;
}

} // namespace

uint32_t FindTriggerStart(std::span<const uint8_t> buffer, uint32_t sampleCount,
                          const TriggerSettings& trigger) {
    if (trigger.mode != 1)
        return 0;
    // A count beyond the buffer (a damaged configuration) must not read past it.
    if (buffer.size() < kTriggerLookAhead)
        return 1;
    const uint32_t n =
        std::min<uint64_t>(sampleCount, static_cast<uint64_t>(buffer.size() - kTriggerLookAhead));
    const uint8_t* s = buffer.data();
    // In double precision, as the capture thread's search computes it.
    const double level = static_cast<double>(trigger.level) / trigger.yCorrection;
    const bool rising = trigger.slope != 0;
    int prev = 10000; // stands for the missing sample before the first
    for (uint32_t a = 0; a < n; ++a) {
        const int cur = s[a];
        if (rising) {
            if (prev <= level && level <= cur && RisingConfirmed(s, a)) {
                const bool prevNearer = level - prev < cur - level;
                return (prevNearer && a > 0) ? a - 1 : a;
            }
        } else {
            if (prev >= level && level >= cur && FallingConfirmed(s, a)) {
                const bool prevNearer = prev - level < level - cur;
                return (prevNearer && a > 0) ? a - 1 : a;
            }
        }
        prev = cur;
    }
    return 1;
}

uint32_t TraceEnd(uint32_t start, uint32_t sampleCount, float timeBase) {
    if (start >= sampleCount)
        return sampleCount;
    const float width = static_cast<float>(sampleCount - start) * timeBase;
    if (width > kMaxCoordinate) {
        const auto span = static_cast<uint32_t>(std::floor(kMaxCoordinate / timeBase));
        return std::min(sampleCount, start + span);
    }
    return sampleCount;
}

namespace {

// First index in [from, to) whose x is at least minX (x never decreases with i).
uint32_t FirstIndexReaching(int minX, uint32_t from, uint32_t to, uint32_t start, float timeBase) {
    // A binary search over the indices (written out: the ranges library does
    // not build with every compiler the fuzzer build uses).
    while (from < to) {
        const uint32_t mid = from + (to - from) / 2;
        if (TraceX(mid, start, timeBase) < minX)
            from = mid + 1;
        else
            to = mid;
    }
    return from;
}

// Collects the points of one column (samples sharing an x) and hands the
// surface a path that covers exactly the same pixels: the column's extent,
// with its last point left out only where the per-sample path leaves it out.
class ColumnCollapser {
  public:
    explicit ColumnCollapser(CDC& dc) : m_dc(dc) {}

    void Start(int x, int y) {
        m_dc.MoveTo(x, y);
        BeginColumn(x, y);
    }

    void Add(int x, int y) {
        if (x != m_x) {
            FinishColumn();
            m_dc.LineTo(x, y);
            BeginColumn(x, y);
            return;
        }
        if (m_hasLast) {
            m_minBefore = std::min(m_minBefore, m_last);
            m_maxBefore = std::max(m_maxBefore, m_last);
        }
        m_last = y;
        m_hasLast = true;
    }

    void Finish() { FinishColumn(); }

  private:
    void BeginColumn(int x, int y) {
        m_x = x;
        m_drawnY = y;
        m_minBefore = m_maxBefore = y;
        m_hasLast = false;
    }

    void Emit(int y) {
        if (y != m_drawnY) {
            m_dc.LineTo(m_x, y);
            m_drawnY = y;
        }
    }

    void FinishColumn() {
        if (!m_hasLast)
            return;
        // The column's last point is covered by the per-sample path unless it
        // lies beyond every point before it: then only the segment leaving the
        // column (if any) covers it, as it does here.
        if (m_last > m_maxBefore) {
            Emit(m_minBefore);
        } else if (m_last < m_minBefore) {
            Emit(m_maxBefore);
        } else if (m_last == m_minBefore) {
            Emit(m_minBefore);
            Emit(m_maxBefore);
        } else {
            Emit(m_maxBefore);
            Emit(m_minBefore);
        }
        Emit(m_last);
        m_hasLast = false;
    }

    CDC& m_dc;
    int m_x = 0;
    int m_drawnY = 0;
    int m_minBefore = 0;
    int m_maxBefore = 0;
    int m_last = 0;
    bool m_hasLast = false;
};

} // namespace

void DrawTrace(CDC& dc, std::span<const uint8_t> samples, uint32_t start, uint32_t end,
               const TraceGeometry& geometry, TraceBatching batching) {
    end = std::min<uint64_t>(end, samples.size());
    if (start >= end)
        return;
    const float tb = geometry.timeBase;
    const CRect clip = dc.GetClipBox();

    // Segment i-1 -> i is drawn from the first one reaching the clip box's left
    // edge to the first one starting at or beyond its right edge.
    uint32_t first = FirstIndexReaching(clip.left, start, end, start, tb);
    const uint32_t last = FirstIndexReaching(clip.right, first, end, start, tb);
    const uint32_t stop = std::min(end, last + 1);

    int fromX = 0;
    int fromY = TraceStartY(samples[start], geometry);
    if (first > start) {
        fromX = TraceX(first - 1, start, tb);
        fromY = TraceY(samples[first - 1], geometry);
    }
    if (batching == TraceBatching::PerSample) {
        dc.MoveTo(fromX, fromY);
        for (uint32_t i = first; i < stop; ++i)
            dc.LineTo(TraceX(i, start, tb), TraceY(samples[i], geometry));
        return;
    }
    ColumnCollapser column(dc);
    column.Start(fromX, fromY);
    for (uint32_t i = first; i < stop; ++i)
        column.Add(TraceX(i, start, tb), TraceY(samples[i], geometry));
    column.Finish();
}
