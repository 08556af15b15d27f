#pragma once
// Which samples the view shows, counted in samples rather than pixels, so that
// moving through a sweep, a roll or a recording of any length never skips
// one: an arrow step is a tenth of what is on screen, a page one screen, and
// the ends are the first and last sample of the whole source. A change of
// the time base keeps the sample under the view's centre in place, or the
// first sample at the left edge while the view is at the start (a sweep's
// trigger point), or the newest sample at the right edge while the view
// follows the end (a roll), and never leaves the view past the end of the data.

#include <cstdint>

class ViewWindow {
  public:
    // Samples there are to move through.
    void SetExtent(uint64_t total);
    // Pixels per sample and the view's width in pixels. A new time base
    // zooms about the centre of the view.
    void SetGeometry(float timeBase, int clientWidth);

    uint64_t Extent() const { return m_nTotal; }
    float TimeBase() const { return m_fTimeBase; }
    // First sample at the view's left edge.
    uint64_t First() const { return m_nFirst; }
    // Samples on screen (at most the extent).
    uint64_t Visible() const;
    // Where the last full screen begins.
    uint64_t LastFirst() const;
    // The newest sample stays at the right edge while this is set.
    bool FollowsEnd() const { return m_bFollowEnd; }

    // Moves so that `first` is at the left edge, within the data; at the
    // last full screen the view follows the end again, anywhere else not.
    void MoveTo(int64_t first);
    // One arrow step (a tenth of the screen, at least one sample).
    void StepBy(int steps);
    // One screen on or back. The last page may show fewer samples than a
    // screen, so that a walk page by page shows every sample exactly once.
    void PageForward();
    void PageBack();
    void Home() { MoveTo(0); }
    void End() { MoveTo(static_cast<int64_t>(LastFirst())); }
    // The view follows the end from now (a roll starts at its newest sample).
    void FollowEnd();

  private:
    void Clamp();

    uint64_t m_nTotal = 0;
    uint64_t m_nFirst = 0;
    float m_fTimeBase = 1.0f;
    int m_nClientWidth = 1;
    bool m_bFollowEnd = false;
    bool m_bGeometryKnown = false;
    // Set by a page forward that shows a last, partial screen: the window
    // then lies past LastFirst() and is kept there until the next move.
    bool m_bPartialPage = false;
};
