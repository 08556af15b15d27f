#include "display/trace.h"

#include "acquisition/trigger_robustness.h"
#include "display/cdc.h"
#include "display/column_span_writer.h"
#include "display/pixel_target.h"
#include "display/summary_pyramid.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The crossing the plain alignment picks, with hysteresis arming each
// candidate and the samples before the trigger point left before it.
uint32_t FindRobustTriggerStart(const uint8_t* s, uint32_t n, double level,
                                const TriggerSettings& trigger) {
    const bool rising = trigger.slope != 0;
    const uint32_t pre = trigger.preTrigger;
    // The capture keeps the conversion that fired as the last one before the
    // trigger point, at pre - 1.
    const uint32_t from = pre > 0 ? pre - 1 : 0;
    TriggerArming arming(level, trigger.hysteresis, rising);
    int prev = 10000; // stands for the missing sample before the first
    for (uint32_t a = 0; a < n; ++a) {
        const int cur = s[a];
        if (a >= from && arming.Armed()) {
            uint32_t found = a;
            bool confirmed = false;
            if (rising && prev <= level && level <= cur && RisingConfirmed(s, a)) {
                confirmed = true;
                if (level - prev < cur - level && a > 0)
                    found = a - 1;
            } else if (!rising && prev >= level && level >= cur && FallingConfirmed(s, a)) {
                confirmed = true;
                if (prev - level < level - cur && a > 0)
                    found = a - 1;
            }
            if (confirmed)
                return found >= pre ? found - pre : 0;
        }
        arming.See(cur);
        prev = cur;
    }
    return 1;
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
    if (trigger.hysteresis > 0.0 || trigger.preTrigger > 0)
        return FindRobustTriggerStart(s, n, level, trigger);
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

// The first index in [from, limit) whose sample lies right of column x (limit
// when none does; from when the sample there already does). The column's end
// is estimated from the time base (samplesPerPixel is its inverse), truncated,
// and then settled with the very expression every sample's x is computed with.
// It depends on x and on from only through a comparison, so the columns of a
// trace are found without one waiting for the previous one's arithmetic.
uint32_t ColumnEnd(int x, uint32_t from, uint32_t limit, uint32_t start, float timeBase,
                   double samplesPerPixel) {
    const double estimate = static_cast<double>(x + 1) * samplesPerPixel + start;
    uint32_t end = limit;
    if (estimate < static_cast<double>(limit))
        end = std::max(from, static_cast<uint32_t>(estimate));
    while (end > from && TraceX(end - 1, start, timeBase) > x)
        --end;
    while (end < limit && TraceX(end, start, timeBase) <= x)
        ++end;
    return end;
}

// The lowest and highest of a column's codes: SummarizeCodes's work, written
// here so that it is inlined into the column drawing, which runs it once a
// pixel column. A column of a full trace holds a few dozen codes: they are
// read sixteen at a time, the last sixteen overlapping the ones before (a
// code seen twice changes neither extreme) rather than one by one, and both
// extremes are folded out of their registers together.
struct CodeExtremes {
    uint8_t lowest;
    uint8_t highest;
};
inline CodeExtremes ExtremeCodesScalar(const uint8_t* s, std::size_t n) {
    uint8_t lowest = s[0];
    uint8_t highest = s[0];
    for (std::size_t i = 0; i < n; ++i) {
        lowest = s[i] < lowest ? s[i] : lowest;
        highest = s[i] > highest ? s[i] : highest;
    }
    return {lowest, highest};
}
#if defined(__SSE2__)
inline CodeExtremes ExtremeCodes(const uint8_t* s, std::size_t n) {
    if (n < 16)
        return ExtremeCodesScalar(s, n);
    const auto load = [s](std::size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
    };
    __m128i lowest = load(n - 16);
    __m128i highest = lowest;
    for (std::size_t at = 0; at + 16 < n; at += 16) {
        const __m128i v = load(at);
        lowest = _mm_min_epu8(lowest, v);
        highest = _mm_max_epu8(highest, v);
    }
    // The highest as the lowest of the complements: one fold for both, the
    // lowest in byte 0 and the complement of the highest in byte 8.
    const __m128i complement = _mm_xor_si128(highest, _mm_set1_epi8(-1));
    __m128i both = _mm_min_epu8(_mm_unpacklo_epi64(lowest, complement),
                                _mm_unpackhi_epi64(lowest, complement));
    both = _mm_min_epu8(both, _mm_srli_epi64(both, 32));
    both = _mm_min_epu8(both, _mm_srli_epi64(both, 16));
    both = _mm_min_epu8(both, _mm_srli_epi64(both, 8));
    return {static_cast<uint8_t>(_mm_cvtsi128_si32(both)),
            static_cast<uint8_t>(~_mm_extract_epi16(both, 4))};
}
#else
inline CodeExtremes ExtremeCodes(const uint8_t* s, std::size_t n) {
    return ExtremeCodesScalar(s, n);
}
#endif

// TraceY of every code, worked out once a trace rather than once a sample.
class CodeHeights {
  public:
    explicit CodeHeights(const TraceGeometry& geometry) {
        for (int code = 0; code < 256; ++code)
            m_y[code] = TraceY(static_cast<uint8_t>(code), geometry);
    }
    int operator()(uint8_t code) const { return m_y[code]; }

  private:
    int m_y[256];
};

// Where the path goes inside one column after entering it at headY: the
// highest and lowest rows of the points before its last one (the entry
// included), and the last one's row.
struct ColumnExtent {
    int minBefore;
    int maxBefore;
    int lastY;
};

// The extent of a column entered at the first of points, whose codes run to
// the last of points (at least one more).
inline ColumnExtent ExtentOf(const uint8_t* points, std::size_t count, const CodeHeights& heights) {
    // y depends on the code alone and monotonically: the extreme codes give
    // the extreme heights.
    const CodeExtremes before = ExtremeCodes(points, count - 1);
    const int a = heights(before.lowest);
    const int b = heights(before.highest);
    return {std::min(a, b), std::max(a, b), heights(points[count - 1])};
}

// Draws what the segments inside one column cover: the column is entered at
// (x, headY), where the path already stands. Every pixel of the column's
// extent is covered, and its last point is left out only where the
// per-sample path leaves it out: where it lies beyond every point before it
// (then the segment leaving the column draws it).
template <class Lines> void DrawColumn(Lines& dc, int x, int headY, const ColumnExtent& extent) {
    const int minBefore = extent.minBefore;
    const int maxBefore = extent.maxBefore;
    const int lastY = extent.lastY;
    if constexpr (requires { dc.ColumnTo(0, 0, 0); }) {
        // A writer of pixels takes the rows the segments below cover at once.
        if (lastY > maxBefore)
            dc.ColumnTo(minBefore, lastY, lastY);
        else if (lastY < minBefore)
            dc.ColumnTo(lastY + 1, maxBefore + 1, lastY);
        else if (minBefore < maxBefore)
            dc.ColumnTo(minBefore, maxBefore + 1, lastY);
        return; // (else every point is headY: no segment has a length)
    }
    int drawnY = headY;
    const auto drawTo = [&](int y) {
        if (y != drawnY) {
            dc.LineTo(x, y);
            drawnY = y;
        }
    };
    if (lastY > maxBefore) {
        drawTo(minBefore);
    } else if (lastY < minBefore) {
        drawTo(maxBefore);
    } else if (lastY == minBefore) {
        drawTo(minBefore);
        drawTo(maxBefore);
    } else {
        drawTo(maxBefore);
        drawTo(minBefore);
    }
    drawTo(lastY);
}

// The trace from (fromX, fromY) through samples first .. stop - 1, a column at
// a time: the segment that joins a column to the next one, then the column.
template <class Lines>
void DrawByColumns(Lines& dc, std::span<const uint8_t> samples, uint32_t start, uint32_t first,
                   uint32_t stop, CPoint from, const TraceGeometry& geometry) {
    const float tb = geometry.timeBase;
    const double samplesPerPixel = 1.0 / static_cast<double>(tb);
    const CodeHeights heights(geometry);
    const uint8_t* codes = samples.data();
    dc.MoveTo(from.x, from.y);
    // The last column drawn has no segment after it to draw the points a
    // summary may add (an extreme reached only by segments of no length):
    // it goes sample by sample.
    const auto drawLastColumn = [&](int x, uint32_t rest) {
        for (uint32_t k = rest; k < stop; ++k)
            dc.LineTo(x, heights(codes[k]));
    };
    // The samples that share the starting point's column continue it.
    uint32_t i = first;
    if (i < stop && TraceX(i, start, tb) == from.x) {
        const uint32_t end = ColumnEnd(from.x, i, stop, start, tb, samplesPerPixel);
        if (end == stop) {
            drawLastColumn(from.x, i);
            return;
        }
        // The column is entered at the starting point, not at a sample.
        ColumnExtent extent{from.y, from.y, heights(codes[end - 1])};
        if (end - i > 1) {
            const ColumnExtent ofCodes = ExtentOf(codes + i, end - i, heights);
            extent.minBefore = std::min(ofCodes.minBefore, from.y);
            extent.maxBefore = std::max(ofCodes.maxBefore, from.y);
        }
        DrawColumn(dc, from.x, from.y, extent);
        i = end;
    }
    // Columns are taken in order of x, the next one's x counted on rather
    // than worked out from its first sample, so that finding a column's end
    // does not wait on the previous column's; an empty column (a time base
    // above one pixel a sample) moves x on to the next sample's.
    int x = i < stop ? TraceX(i, start, tb) : 0;
    while (i < stop) {
        const uint32_t end = ColumnEnd(x, i, stop, start, tb, samplesPerPixel);
        if (end == i) {
            x = TraceX(i, start, tb);
            continue;
        }
        const int y = heights(codes[i]);
        dc.LineTo(x, y);
        if (end == stop) {
            drawLastColumn(x, i + 1);
            return;
        }
        if (end - i > 1)
            DrawColumn(dc, x, y, ExtentOf(codes + i, end - i, heights));
        i = end;
        ++x;
    }
}

// The lines of a trace handed to a surface one call each.
struct SurfaceLines {
    CDC& dc;
    void MoveTo(int x, int y) { dc.MoveTo(x, y); }
    void LineTo(int x, int y) { dc.LineTo(x, y); }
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
    PixelTarget pixels;
    if (dc.OpenPixels(pixels)) {
        // A memory surface: its pixels written here, a column's run at a time.
        ColumnSpanWriter writer(pixels);
        DrawByColumns(writer, samples, start, first, stop, CPoint{fromX, fromY}, geometry);
        writer.Finish();
        dc.MoveTo(writer.CurrentX(), writer.CurrentY());
        return;
    }
    SurfaceLines lines{dc};
    DrawByColumns(lines, samples, start, first, stop, CPoint{fromX, fromY}, geometry);
}

void DrawEnvelope(CDC& dc, const SummaryPyramid& pyramid, uint64_t first, uint64_t count,
                  const TraceGeometry& geometry, int originX) {
    const double samplesPerPixel = 1.0 / static_cast<double>(geometry.timeBase);
    const CRect clip = dc.GetClipBox();
    const int left = std::max(originX, clip.left);
    for (int x = left; x < clip.right; ++x) {
        const auto from = static_cast<uint64_t>((x - originX) * samplesPerPixel);
        if (from >= count)
            break;
        const auto to =
            std::min<uint64_t>(count, static_cast<uint64_t>((x - originX + 1) * samplesPerPixel));
        // The column ends one sample into the next, so neighbours join.
        const CodeRange range = pyramid.Range(first + from, std::max<uint64_t>(1, to - from) + 1);
        if (range.Empty())
            continue;
        const int top = TraceY(range.highest, geometry);
        const int bottom = TraceY(range.lowest, geometry);
        dc.MoveTo(x, top);
        dc.LineTo(x, bottom + 1); // the end point is not drawn
    }
}
