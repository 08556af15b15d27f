#pragma once
// Persistence: earlier sweeps kept on screen beneath the trace, fading over a
// chosen time (or never), brighter where traces overlap. An accumulation
// layer in the view's client pixels: each new sweep adds one hit to every
// pixel its trace covers; a hit decays exponentially, so that a pixel hit
// once falls below sight after the fade time. Hits are stored scaled by the
// time they were made (e^(k t)), so the decay costs nothing per paint; the
// store is brought back to scale now and then.
//
// The picture is cleared when the scales, the view's size or its position
// change: earlier sweeps drawn at other scales would mislead.

#include "display/persistence_levels.h"
#include "display/trace.h"

#include <QColor>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class CDC;
class QImage;
struct CPoint;

// The fade times the controls offer; nothing for "infinite".
inline constexpr double kMinPersistenceSeconds = 0.1;
inline constexpr double kMaxPersistenceSeconds = 10.0;
// Where a sweep is on screen: the scales, the client size and the pixel of
// the trace at the client's left edge.
struct PersistenceFrame {
    TraceGeometry geometry;
    int clientWidth = 0;
    int scrollX = 0;
    friend bool operator==(const PersistenceFrame& a, const PersistenceFrame& b) {
        return a.geometry.clientHeight == b.geometry.clientHeight &&
               a.geometry.timeBase == b.geometry.timeBase &&
               a.geometry.yCorrection == b.geometry.yCorrection && a.clientWidth == b.clientWidth &&
               a.scrollX == b.scrollX;
    }
};

class Persistence {
  public:
    // now: seconds on any steady clock (tests give a virtual one).
    explicit Persistence(std::function<double()> now);

    // The fade time in seconds (within 0.1 .. 10), or nothing for infinite.
    void SetFadeSeconds(std::optional<double> seconds);
    std::optional<double> FadeSeconds() const { return m_fade; }
    void Clear();

    // Adds the trace of samples start .. end - 1 as drawn in frame (a frame
    // unlike the last one clears first).
    void AddSweep(std::span<const uint8_t> samples, uint32_t start, uint32_t end,
                  const PersistenceFrame& frame);
    // Draws the layer in client coordinates shifted by the frame's scroll
    // (the surface's logical coordinates), if frame is the one accumulated.
    void Draw(CDC& dc, const PersistenceFrame& frame);

    // A pixel's intensity in hits now (client coordinates); for tests.
    double HitsAt(int x, int y) const;

  private:
    void Reset(const PersistenceFrame& frame);
    // Where each column's run of samples ends: the same every sweep of a
    // frame, so found once when the frame is set rather than once a column.
    void FindColumnEdges();
    // The first sample after i drawn right of trace column traceX, or last.
    uint32_t RunEnd(int traceX, uint32_t i, uint32_t start, uint32_t last) const;
    void CoverColumn(int x, int yTop, int yBottom, float weight);
    // The columns first .. end - 1 of the layer: straight into the rows of a
    // pixel image, or as lines of each step's pen on any other surface.
    void DrawPixels(QImage& image, CPoint offset, int first, int end,
                    const PersistenceLevelTable& levels);
    void DrawLines(CDC& dc, int first, int end, const PersistenceLevelTable& levels);
    // A column all faded needs no look next time.
    void ForgetColumn(int x);
    double Rate() const; // k of e^(-k t)
    void Rescale(double t);

    std::function<double()> m_now;
    std::optional<double> m_fade = 1.0;
    PersistenceFrame m_frame;
    int m_nHeight = 0;
    std::vector<float> m_hits;       // column-major, scaled by e^(k (t - m_origin))
    std::vector<int> m_columnTop;    // per column the rows that may hold hits
    std::vector<int> m_columnBottom; // (top > bottom: none)
    double m_origin = 0.0;           // the time the scale counts from
    // Per trace column from m_edgesFirstX on, the distance from the trace's
    // start of the first sample drawn right of it.
    std::vector<uint32_t> m_columnEdges;
    int m_edgesFirstX = 0;
};
