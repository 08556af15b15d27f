#include "display/view_window.h"

#include <algorithm>
#include <cmath>

void ViewWindow::SetExtent(uint64_t total) {
    m_nTotal = total;
    Clamp();
}

void ViewWindow::SetGeometry(float timeBase, int clientWidth) {
    const int width = std::max(1, clientWidth);
    // The first time base known is where the view starts, not a zoom; a
    // view at the first sample (a sweep's trigger point) stays there, as a
    // view at the end stays at the end.
    if (m_bGeometryKnown && timeBase != m_fTimeBase && timeBase > 0.0f && !m_bFollowEnd &&
        m_nFirst > 0) {
        // The sample at the centre of the view as it was goes to the centre
        // of the view as it is (its width may change with the zoom, as a
        // scroll bar comes or goes).
        const double centre = static_cast<double>(m_nFirst) +
                              (m_nClientWidth / 2.0) / static_cast<double>(m_fTimeBase);
        const double first = centre - (width / 2.0) / static_cast<double>(timeBase);
        m_nFirst = first <= 0.0 ? 0 : static_cast<uint64_t>(std::llround(first));
        m_bPartialPage = false;
    }
    if (timeBase > 0.0f)
        m_fTimeBase = timeBase;
    m_nClientWidth = width;
    m_bGeometryKnown = true;
    Clamp();
}

uint64_t ViewWindow::Visible() const {
    // The samples whose x, worked out as the trace works it out (in float),
    // falls within the width: an estimate, then settled.
    const float tb = m_fTimeBase;
    auto onScreen = [&](uint64_t i) { return static_cast<float>(i) * tb < m_nClientWidth; };
    auto count = static_cast<uint64_t>(std::ceil(m_nClientWidth / static_cast<double>(tb)));
    count = std::max<uint64_t>(1, count);
    while (count > 1 && !onScreen(count - 1))
        --count;
    while (count < m_nTotal && onScreen(count))
        ++count;
    return std::min<uint64_t>(m_nTotal, count);
}

uint64_t ViewWindow::LastFirst() const {
    return m_nTotal - Visible();
}

void ViewWindow::Clamp() {
    if (m_bFollowEnd || m_nFirst > LastFirst()) {
        // A partial last page stays where the page put it, while it is data.
        if (!(m_bPartialPage && !m_bFollowEnd && m_nFirst < m_nTotal))
            m_nFirst = LastFirst();
    }
}

void ViewWindow::MoveTo(int64_t first) {
    m_bPartialPage = false;
    const auto last = static_cast<int64_t>(LastFirst());
    m_nFirst = static_cast<uint64_t>(std::clamp<int64_t>(first, 0, last));
    m_bFollowEnd = m_nFirst == LastFirst();
}

void ViewWindow::StepBy(int steps) {
    const auto step = static_cast<int64_t>(std::max<uint64_t>(1, Visible() / 10));
    // From a partial last page a step back starts at the last full screen.
    const auto from = static_cast<int64_t>(std::min(m_nFirst, LastFirst()));
    MoveTo(from + steps * step);
}

void ViewWindow::PageForward() {
    const uint64_t next = m_nFirst + Visible();
    if (next >= m_nTotal)
        return;
    if (next <= LastFirst()) {
        MoveTo(static_cast<int64_t>(next));
        return;
    }
    // The rest is less than a screen: shown from where it begins.
    m_nFirst = next;
    m_bPartialPage = true;
    m_bFollowEnd = false;
}

void ViewWindow::PageBack() {
    MoveTo(static_cast<int64_t>(m_nFirst) - static_cast<int64_t>(Visible()));
}

void ViewWindow::FollowEnd() {
    m_bPartialPage = false;
    m_bFollowEnd = true;
    Clamp();
}
