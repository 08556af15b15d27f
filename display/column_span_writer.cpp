/*
 * Stores the held run of rows down its column, clipped to the target's pixels, and passes lines
 * that cross several columns to RasterizeLine.
 */
#include "display/column_span_writer.h"

#include "display/line_raster.h"

#include <algorithm>

void ColumnSpanWriter::Finish() {
    WriteRun();
    // An emptied run keeps the destructor's second Finish from writing it again.
    m_runBottom = m_runTop;
}

void ColumnSpanWriter::WriteRun() {
    const int64_t x = m_runX + m_target.offsetX;
    const int64_t top = std::max<int64_t>(m_runTop + m_target.offsetY, 0);
    const int64_t bottom = std::min<int64_t>(m_runBottom + m_target.offsetY, m_target.height);
    if (x < 0 || x >= m_target.width || top >= bottom)
        return;
    const std::ptrdiff_t stride = m_target.stride;
    const uint32_t color = m_target.color;
    uint32_t* pixel = m_target.bits + top * stride + x;
    for (int64_t n = bottom - top; n > 0; --n, pixel += stride)
        *pixel = color;
}

void ColumnSpanWriter::DrawOther(int x, int y) {
    LineStyle style;
    style.color = m_target.color;
    // This may overtake the held run, which is harmless as both use the same colour.
    RasterizeLine(*m_target.image, m_x + m_target.offsetX, m_y + m_target.offsetY,
                  x + m_target.offsetX, y + m_target.offsetY, style);
}
