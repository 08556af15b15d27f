/*
 * Converts a reference trace's samples and voltages to logical pixels at the view's scale and
 * strokes them onto a drawing surface. DrawReference checks the scales first, since the helpers
 * divide by them unguarded. It then takes the range under the clip box from SamplesWithin and puts
 * each sample through ReferenceX and ReferenceY.
 */
#include "display/reference_layer.h"

#include "display/cdc.h"

#include <algorithm>
#include <cmath>

QColor ReferenceColour() {
    return Rgb(0, 150, 220);
}

double ReferenceX(std::size_t i, const ReferenceTrace& reference, const ReferenceScale& scale) {
    return static_cast<double>(i) * reference.samplePeriodUs / scale.samplePeriodUs *
           scale.geometry.timeBase;
}

int ReferenceY(float volts, const ReferenceScale& scale) {
    // Truncated as the trace's heights are; the small nudge keeps a voltage
    // that stands for a whole code (stored as a float) on that code.
    const double code = static_cast<double>(volts) / scale.voltsPerCode;
    // At 5/256 V per code, 1.25 V is code 64; with a yCorrection of 1 that lies 64 pixels above
    // the baseline.
    return (scale.geometry.clientHeight - kBaselineOffset) -
           static_cast<int>(code * scale.geometry.yCorrection + 1e-4);
}

namespace {

// The samples whose x falls within left .. right (one either side kept, so
// the lines leaving the box are drawn).
std::pair<std::size_t, std::size_t>
SamplesWithin(const ReferenceTrace& reference, const ReferenceScale& scale, int left, int right) {
    const double pixelsPerSample = ReferenceX(1, reference, scale);
    const std::size_t n = reference.volts.size();
    const auto index = [&](double x) {
        const double i = std::floor(x / pixelsPerSample);
        // Clamped while still a double: casting a negative or oversized value to size_t is
        // undefined.
        return static_cast<std::size_t>(std::clamp(i, 0.0, static_cast<double>(n)));
    };
    const std::size_t first = index(left) > 0 ? index(left) - 1 : 0;
    // last is exclusive, hence + 2. At 0.5 pixels per sample, columns 100 to 200 give samples 199
    // to 401 of a long trace.
    const std::size_t last = std::min(n, index(right) + 2);
    return {first, last};
}

} // namespace

void DrawReference(CDC& dc, const ReferenceTrace& reference, const ReferenceScale& scale) {
    // Written as !(x > 0) so that a NaN scale is refused too.
    if (reference.volts.empty() || !(reference.samplePeriodUs > 0.0) ||
        !(scale.samplePeriodUs > 0.0) || !(scale.voltsPerCode > 0.0) ||
        !(scale.geometry.timeBase > 0.0f))
        return;
    CPen pen(PS_SOLID, 0, ReferenceColour());
    CPen* previous = dc.SelectObject(&pen);
    const CRect clip = dc.GetClipBox();
    const auto [first, last] = SamplesWithin(reference, scale, clip.left, clip.right);
    const double pixelsPerSample = ReferenceX(1, reference, scale);
    if (first < last) {
        const auto x = [&](std::size_t i) {
            return static_cast<int>(std::floor(ReferenceX(i, reference, scale)));
        };
        dc.MoveTo(x(first), ReferenceY(reference.volts[first], scale));
        if (pixelsPerSample >= 1.0) {
            for (std::size_t i = first + 1; i < last; ++i)
                dc.LineTo(x(i), ReferenceY(reference.volts[i], scale));
        } else {
            // Many samples per column: the column's range, then on to the next.
            std::size_t i = first + 1;
            while (i < last) {
                const int column = x(i);
                int lowest = ReferenceY(reference.volts[i], scale), highest = lowest;
                dc.LineTo(column, lowest);
                // Takes at least sample i itself, so the outer loop advances and i - 1 below is
                // valid.
                for (; i < last && x(i) == column; ++i) {
                    const int y = ReferenceY(reference.volts[i], scale);
                    lowest = std::max(lowest, y);
                    highest = std::min(highest, y);
                }
                const int lastY = ReferenceY(reference.volts[i - 1], scale);
                dc.MoveTo(column, lowest);
                // A line leaves out its end pixel, so it runs one further; a flat column still
                // gets its dot.
                dc.LineTo(column, highest - 1);
                // The next column's joining line starts from this column's last sample.
                dc.MoveTo(column, lastY);
            }
        }
    }
    dc.Flush();
    dc.SelectObject(previous);
}
