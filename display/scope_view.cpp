#include "display/scope_view.h"

#include "acquisition/on_view.h"
#include "acquisition/scope_doc.h"
#include "display/annotations.h"
#include "display/decode_overlay.h"
#include "display/envelope.h"
#include "display/gap_marks.h"
#include "display/graticule.h"
#include "display/offscreen_dc.h"
#include "display/painter_dc.h"
#include "display/reference_layer.h"
#include "display/trace.h"

#include "display/line_cursor.h"
#include "display/navigable_source.h"
#include "display/summary_pyramid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdint>

CScopeView::CScopeView(CScopeDoc* pDoc, QWidget* parent)
    : QAbstractScrollArea(parent), m_pDoc(pDoc) {
    // Every paint covers its clip box: nothing is erased first, so nothing flickers.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    // Hover moves arrive without a button: they find the lines under the pointer.
    viewport()->setMouseTracking(true);
    // Across, the bar counts samples; a move of it by the user moves the window.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { OnHorizontalBarMoved(value); });
    m_pDoc->AddView(this);
}

CScopeView::~CScopeView() {
    m_pDoc->RemoveView(this);
}

void CScopeView::OnInitialUpdate() {
    viewport()->update();
    SetScrollSizes(CSize{static_cast<int>(m_pDoc->m_nScrollWidth), kScrollHeight});
}

void CScopeView::OnUpdate(CDocumentView*, long) {
    // A new time base, sweep length or roll block moves the window now, so
    // the bar and what the outputs describe follow before the next paint.
    SyncWindow();
    viewport()->update();
}

void CScopeView::SetScrollSizes(CSize total) {
    m_sizeTotal = total;
    UpdateScrollBars();
}

void CScopeView::UpdateScrollBars() {
    const QSize client = viewport()->size();
    auto configure = [](QScrollBar* bar, int total, int visible) {
        const int page = total / 10;
        bar->setRange(0, std::max(0, total - visible));
        bar->setPageStep(std::max(1, page));
        bar->setSingleStep(std::max(1, page / 10));
    };
    configure(verticalScrollBar(), m_sizeTotal.cy, client.height());
    SyncWindow(); // across, the window of samples sets the bar
}

CPoint CScopeView::GetDeviceScrollPosition() const {
    const uint64_t first = m_window.First();
    const double offset = first > m_nBufferBase
                              ? static_cast<double>(first - m_nBufferBase) * m_window.TimeBase()
                              : 0.0;
    return {static_cast<int>(std::min<double>(offset, INT32_MAX)), verticalScrollBar()->value()};
}

void CScopeView::SetNavigableSource(NavigableSource* source) {
    m_pSource = source;
    m_nBufferBase = 0;
    SyncWindow();
    m_window.Home();
    AfterKeyMove();
}

void CScopeView::FollowEnd() {
    m_window.FollowEnd();
    AfterKeyMove();
}

void CScopeView::SyncWindow() {
    const uint64_t extent = m_pSource ? m_pSource->Length() : CurrentOnView(*m_pDoc).drawnLength;
    m_window.SetExtent(extent);
    m_window.SetGeometry(m_pDoc->m_fTimeBase, viewport()->width());
    CoverWindow();
    UpdateHorizontalBar();
}

void CScopeView::CoverWindow() {
    if (m_pSource)
        m_nBufferBase = m_pSource->Cover(m_window.First(), m_window.Visible());
}

void CScopeView::UpdateHorizontalBar() {
    // A range in samples, shifted down until it fits the bar's int.
    const uint64_t last = m_window.LastFirst();
    m_nBarShift = 0;
    while ((std::max(last, m_window.Visible()) >> m_nBarShift) > (uint64_t{1} << 30))
        ++m_nBarShift;
    QScrollBar* bar = horizontalScrollBar();
    const auto visible = static_cast<int>(m_window.Visible() >> m_nBarShift);
    const int maximum = static_cast<int>(last >> m_nBarShift);
    // The thumb is the share on screen; a click in the track moves a screen.
    const int page = std::max(1, visible);
    const int step = std::max(1, visible / 10);
    const auto value = static_cast<int>(std::min(m_window.First(), last) >> m_nBarShift);
    // Every paint comes here: the bar is touched only when it changes.
    if (bar->maximum() == maximum && bar->minimum() == 0 && bar->pageStep() == page &&
        bar->singleStep() == step && bar->value() == value)
        return;
    const QSignalBlocker blocker(bar);
    m_bSettingBar = true;
    bar->setRange(0, maximum);
    bar->setPageStep(page);
    bar->setSingleStep(step);
    bar->setValue(value);
    m_bSettingBar = false;
}

void CScopeView::OnHorizontalBarMoved(int value) {
    if (m_bSettingBar)
        return;
    const QScrollBar* bar = horizontalScrollBar();
    // The bar's end is the last sample's screen, whatever the shift cut off.
    const uint64_t first = value >= bar->maximum() ? m_window.LastFirst()
                                                   : static_cast<uint64_t>(value) << m_nBarShift;
    m_window.MoveTo(static_cast<int64_t>(first));
    CoverWindow();
    viewport()->update();
}

void CScopeView::AfterKeyMove() {
    CoverWindow();
    UpdateHorizontalBar();
    viewport()->update();
}

void CScopeView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SyncWindow();
    UpdateScrollBars();
}

void CScopeView::scrollContentsBy(int, int) {
    viewport()->update();
}

void CScopeView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    CPainterDC dc(&painter, event->rect(), false);
    const CPoint scroll = GetDeviceScrollPosition();
    dc.SetViewportOrg(-scroll.x, -scroll.y);
    OnDraw(&dc);
}

AnnotationSettings CScopeView::LoadAnnotationSettings(const OnView& onView) const {
    AnnotationSettings s;
    s.cursor1 = m_pDoc->m_nCursor1;
    s.cursor2 = m_pDoc->m_nCursor2;
    s.cursor3 = m_pDoc->m_nCursor3;
    s.triggerLevel = m_pDoc->m_nTriggerLevel.load();
    // The trigger, the scale and the time axis are those of what is on view.
    s.triggerMode = onView.triggerMode;
    s.demoMode = m_pDoc->m_nDemoMode;
    s.inputCorrection = static_cast<float>(onView.inputCorrection);
    s.yCorrection = m_pDoc->m_fYCorrection.load();
    s.samplePeriod = static_cast<float>(onView.samplePeriodUs);
    s.timeBase = m_pDoc->m_fTimeBase;
    return s;
}

void CScopeView::OnDraw(CDC* pDC) {
    CScopeDoc* doc = m_pDoc;
    // What is on view and the fields the capture thread also reads, each
    // loaded once for the paint.
    const OnView onView = CurrentOnView(*doc);
    const AnnotationSettings settings = LoadAnnotationSettings(onView);
    const uint32_t sampleCount = onView.drawnLength;
    const TriggerSettings trigger{settings.triggerMode,
                                  doc->m_nTriggerSlope.load(),
                                  settings.triggerLevel,
                                  settings.yCorrection,
                                  doc->m_fTriggerHysteresis.load(),
                                  PreTriggerSamples(sampleCount, doc->m_nTriggerPosition.load())};

    // 1. The scroll extent, only when the time base or the drawn length
    // changed; the window of samples on screen follows either.
    if (doc->m_bScrollSizeDirty || sampleCount != m_nScrolledLength) {
        doc->m_nScrollWidth = ComputeScrollWidth(settings.timeBase, sampleCount);
        SetScrollSizes(CSize{static_cast<int>(doc->m_nScrollWidth), kScrollHeight});
        doc->m_bScrollSizeDirty = 0;
        m_nScrolledLength = sampleCount;
    }
    if (!pDC->IsPrinting())
        SyncWindow();
    // 2. The surface, filled with the background colour.
    COffscreenDC dc(pDC);
    // 3. The client size: every line sits relative to the bottom edge. The
    // lines reach past the screen wherever the view has been moved to.
    const ClientArea client{viewport()->width(), viewport()->height()};
    const uint32_t lineWidth = std::max<uint32_t>(
        doc->m_nScrollWidth,
        pDC->IsPrinting() ? 0u : static_cast<uint32_t>(GetDeviceScrollPosition().x) + client.width);
    // 4. Pens, made afresh for every paint.
    CPen triggerPen(PS_DOT, 0, Rgb(255, 150, 100));
    CPen boxPen(PS_SOLID, 0, Rgb(120, 200, 150));
    CPen cursorPen(PS_DASH, 0, Rgb(200, 200, 255));
    CPen zeroPen(PS_DASH, 0, Rgb(255, 100, 255));
    // The graticule, when asked for, behind everything else.
    if (m_bShowGrid) {
        CPen gridPen(PS_DOT, 0, Rgb(190, 190, 190));
        const CRect extent{0, 0, std::max(static_cast<int>(lineWidth), client.width),
                           std::max(kScrollHeight, client.height)};
        DrawGrid(dc, extent, HeightToY(settings.cursor3, client.height), gridPen);
    }
    // 5. Cursor lines and zero line.
    CPen* initialPen = DrawAnnotationLines(dc, settings, client, lineWidth, cursorPen, zeroPen);
    // 6. The font.
    CFont font(13, QStringLiteral("Arial"));
    CFont* initialFont = dc.SelectObject(&font);
    // 7. - 10. Demo notice, labels, trigger marker, measurement box.
    if (settings.demoMode != 0)
        DrawDemoNotice(dc, client);
    DrawLineLabels(dc, settings, client);
    if (settings.triggerMode == 1)
        DrawTriggerMarker(dc, settings, client, triggerPen);
    if (m_ptBoxStart != m_ptBoxEnd)
        DrawMeasurementBox(dc, m_ptBoxStart, m_ptBoxEnd, settings, boxPen);
    // 11. Under the trace, the layers asked for; then the trace, in the surface's own pen.
    const TraceGeometry geometry{client.height, settings.timeBase, settings.yCorrection};
    DrawUnderTrace(dc, onView, geometry, trigger, sampleCount);
    if (doc->m_bShowTrace) {
        dc.SelectObject(initialPen);
        if (dc.IsPrinting() || !DrawOverview(dc, geometry)) {
            DrawSweep(dc, trigger, sampleCount, geometry);
            DrawGapMarks(dc, onView, settings.timeBase);
        } else {
            m_nLastTraceStart = 0; // the overview draws from the first sample
        }
    }
    if (m_pDecodeOverlay) {
        const int left = pDC->IsPrinting() ? 0 : GetDeviceScrollPosition().x;
        DrawDecodeOverlay(dc, *m_pDecodeOverlay, m_nLastTraceStart, settings.timeBase,
                          client.height, left,
                          left + std::max(client.width, static_cast<int>(lineWidth)));
    }
    // 12. Everything selected goes back before the objects go.
    dc.SelectObject(initialFont);
    dc.SelectObject(initialPen);
    // 13. The surface copies the picture to the target as it goes.
}

void CScopeView::DrawSweep(CDC& dc, const TriggerSettings& trigger, uint32_t sampleCount,
                           const TraceGeometry& geometry) {
    // Only a completed sweep is drawn: the capture thread publishes under this
    // lock, which is held just for the alignment and the trace.
    const auto samples = m_pDoc->m_Samples.Lock();
    static_assert(SampleBuffer::kLookAhead >= kTriggerLookAhead);
    const std::span<const uint8_t> buffer(samples.data(), SampleBuffer::kSize);
    const uint32_t start = FindTriggerStart(buffer, sampleCount, trigger);
    m_nLastTraceStart = start;
    // On a printed page the trace keeps to the drawing interface's range; on
    // screen it goes on as far as the view can be moved.
    const uint32_t end =
        dc.IsPrinting() ? TraceEnd(start, sampleCount, geometry.timeBase) : sampleCount;
    DrawTrace(dc, buffer, start, end, geometry);
    // Peak detect: the envelope of each sample's conversions over the trace.
    if (samples.described() && samples.description().wide == WideSamples::kPairs)
        DrawEnvelope(dc, std::span<const float>(samples.wide(), 2 * SampleBuffer::kCapacity), start,
                     end, geometry);
    dc.Flush();
}

bool CScopeView::DrawOverview(CDC& dc, const TraceGeometry& geometry) {
    // Only where the screen holds more than the buffer: below that the
    // buffer's samples draw every column exactly.
    if (!m_pSource)
        return false;
    const uint32_t held = CurrentOnView(*m_pDoc).count;
    const SummaryPyramid* pyramid = m_pSource->Overview();
    if (!pyramid || m_window.Visible() <= held)
        return false;
    const int originX = GetDeviceScrollPosition().x;
    DrawEnvelope(dc, *pyramid, m_window.First(), m_window.Visible(), geometry, originX);
    dc.Flush();
    const uint64_t end = m_window.First() + m_window.Visible();
    DrawGapMarks(dc, GapMarksAcross(m_pSource->GapsWithin(m_window.First(), end), m_window.First(),
                                    m_window.Visible(), geometry.timeBase, originX));
    return true;
}

void CScopeView::SetReferenceTrace(std::shared_ptr<const ReferenceTrace> reference) {
    m_pReference = std::move(reference);
    viewport()->update();
}

void CScopeView::SetUnderTraceLayer(UnderTraceLayer layer) {
    m_underTrace = std::move(layer);
    viewport()->update();
}

void CScopeView::DrawUnderTrace(CDC& dc, const OnView& onView, const TraceGeometry& geometry,
                                const TriggerSettings& trigger, uint32_t sampleCount) {
    if (m_underTrace)
        m_underTrace(dc, geometry, trigger, sampleCount);
    if (m_pReference)
        DrawReference(dc, *m_pReference,
                      {geometry, onView.samplePeriodUs,
                       VoltsPerCodeForInputCorrection(onView.inputCorrection)});
}

void CScopeView::SetDecodeOverlay(std::shared_ptr<const DecodeOverlay> overlay) {
    m_pDecodeOverlay = std::move(overlay);
    viewport()->update();
}

void CScopeView::ShowSample(uint64_t sample) {
    // The view counts from the trace's first sample (the trigger's alignment).
    sample = sample > m_nLastTraceStart ? sample - m_nLastTraceStart : 0;
    const uint64_t half = m_window.Visible() / 2;
    m_window.MoveTo(static_cast<int64_t>(sample > half ? sample - half : 0));
    AfterKeyMove();
}

void CScopeView::SetShowGrid(bool show) {
    m_bShowGrid = show;
    viewport()->update();
}

void CScopeView::SetPositionTextSink(std::function<void(const QString&)> sink) {
    m_positionSink = std::move(sink);
}

void CScopeView::OnPageLeft() {
    m_window.StepBy(-1);
    AfterKeyMove();
}

void CScopeView::OnPageRight() {
    m_window.StepBy(+1);
    AfterKeyMove();
}

void CScopeView::OnScreenBack() {
    m_window.PageBack();
    AfterKeyMove();
}

void CScopeView::OnScreenForward() {
    m_window.PageForward();
    AfterKeyMove();
}

void CScopeView::OnHome() {
    m_window.Home();
    AfterKeyMove();
}

void CScopeView::OnEnd() {
    m_window.End();
    AfterKeyMove();
}

void CScopeView::OnPageUp() {
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
}

void CScopeView::OnPageDown() {
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
}

namespace {

// Length of the trigger marker, the part of it the pointer can take.
constexpr int kTriggerGrabLength = 70;
// A line is under the pointer when it lies strictly within this many pixels.
constexpr int kHitTolerance = 2;
// How far the box's read-outs reach beyond it: the repainted region grows by as much.
constexpr int kBoxMarginX = 50;
constexpr int kBoxMarginY = 14;

unsigned KeyStateFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    unsigned flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (buttons & Qt::BackButton)
        flags |= MK_XBUTTON1;
    if (buttons & Qt::ForwardButton)
        flags |= MK_XBUTTON2;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

CPoint ClientPoint(const QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    return {p.x(), p.y()};
}

} // namespace

void CScopeView::InvalidateRect(const CRect* pRect) {
    if (pRect)
        viewport()->update(pRect->ToQRect());
    else
        viewport()->update();
}

CPoint CScopeView::ToLogical(CPoint client) const {
    const CPoint scroll = GetDeviceScrollPosition();
    return {client.x + scroll.x, client.y + scroll.y};
}

void CScopeView::SetLineCursor() {
    viewport()->setCursor(LineCursor());
}

void CScopeView::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(KeyStateFlags(event->buttons(), event->modifiers()), ClientPoint(event));
}

void CScopeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(KeyStateFlags(event->buttons(), event->modifiers()), ClientPoint(event));
    else
        QAbstractScrollArea::mousePressEvent(event);
}

void CScopeView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(KeyStateFlags(event->buttons(), event->modifiers()), ClientPoint(event));
    else
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void CScopeView::keyPressEvent(QKeyEvent* event) {
    // The plain arrows are the page commands, whether the window's accelerators
    // see them first or the view gets them itself.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
            OnPageLeft();
            return;
        case Qt::Key_Right:
            OnPageRight();
            return;
        case Qt::Key_Up:
            OnPageUp();
            return;
        case Qt::Key_Down:
            OnPageDown();
            return;
        case Qt::Key_PageUp:
            OnScreenBack();
            return;
        case Qt::Key_PageDown:
            OnScreenForward();
            return;
        case Qt::Key_Home:
            OnHome();
            return;
        case Qt::Key_End:
            OnEnd();
            return;
        default:
            break;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CScopeView::OnMouseMove(unsigned nFlags, CPoint point) {
    const CPoint p = ToLogical(point);
    const int clientHeight = viewport()->height();
    // A drag only with the left button alone: Shift, Ctrl or another button
    // make the move a hover.
    if (nFlags == MK_LBUTTON)
        DragTo(point, p, clientHeight);
    else
        HoverAt(p, clientHeight);
    if (m_positionSink)
        m_positionSink(QString::asprintf("x=%d  y=%d", p.x, p.y));
}

void CScopeView::DragTo(CPoint client, CPoint p, int clientHeight) {
    CScopeDoc* doc = m_pDoc;
    const bool lineDrag = m_bDragTrigger || m_bDragCursor1 || m_bDragCursor2 || m_bDragCursor3;
    // A line follows the pointer only over the view: a height taken from a
    // point outside it could put the line where no scroll position shows it,
    // and it could never be taken again. The box keeps following the pointer.
    if (lineDrag && !viewport()->rect().contains(QPoint(client.x, client.y)))
        return;
    // The height under the pointer.
    const int height = clientHeight - p.y - kBaselineOffset;
    if (m_bDragCursor1 || m_bDragCursor2 || m_bDragCursor3) {
        int32_t& line = m_bDragCursor1   ? doc->m_nCursor1
                        : m_bDragCursor2 ? doc->m_nCursor2
                                         : doc->m_nCursor3;
        line = height;
        SetLineCursor();
        InvalidateRect(nullptr);
        return;
    }
    if (m_bDragTrigger) {
        doc->m_nTriggerLevel = height;
        SetLineCursor();
        // Only the marker's strip; the trace follows the new level at the next
        // full repaint.
        const CRect strip{0, 0, kTriggerGrabLength, clientHeight};
        InvalidateRect(&strip);
        return;
    }
    // The box follows the pointer: repaint the old and the new box together
    // with the room their read-outs take.
    CRect region =
        CRect::Spanning(m_ptBoxStart, m_ptBoxEnd).United(CRect::Spanning(m_ptBoxStart, p));
    region.InflateRect(kBoxMarginX, kBoxMarginY);
    const CPoint scroll = GetDeviceScrollPosition();
    region.OffsetRect(-scroll.x, -scroll.y);
    m_ptBoxEnd = p;
    InvalidateRect(&region);
}

void CScopeView::HoverAt(CPoint p, int clientHeight) {
    const CScopeDoc* doc = m_pDoc;
    auto under = [&](int32_t height) {
        const int y = HeightToY(height, clientHeight);
        return p.y - kHitTolerance < y && y < p.y + kHitTolerance;
    };
    // In this order; the first line hit is the one a drag moves. The flags of
    // the lines after it are cleared too, so a drag never moves a line the
    // pointer rested on before it jumped to this one.
    // The marker is drawn, and can be taken, only where a trigger applies.
    const bool trigger = CurrentOnView(*m_pDoc).triggerMode == 1 && p.x <= kTriggerGrabLength &&
                         under(doc->m_nTriggerLevel.load());
    const bool cursor1 = !trigger && under(doc->m_nCursor1);
    const bool cursor2 = !trigger && !cursor1 && under(doc->m_nCursor2);
    const bool cursor3 = !trigger && !cursor1 && !cursor2 && under(doc->m_nCursor3);
    m_bDragTrigger = trigger;
    m_bDragCursor1 = cursor1;
    m_bDragCursor2 = cursor2;
    m_bDragCursor3 = cursor3;
    if (trigger || cursor1 || cursor2 || cursor3)
        SetLineCursor();
    else
        viewport()->setCursor(Qt::ArrowCursor);
}

void CScopeView::OnLButtonDown(unsigned, CPoint point) {
    // On a line the press only starts that line's drag.
    if (m_bDragTrigger || m_bDragCursor1 || m_bDragCursor2 || m_bDragCursor3)
        return;
    // The box: the view keeps the mouse until the release (the toolkit grabs
    // it for the pressed button).
    m_ptBoxStart = m_ptBoxEnd = ToLogical(point);
    InvalidateRect(nullptr);
}

void CScopeView::OnLButtonUp(unsigned, CPoint) {
    // The box exists only while the button is held.
    m_ptBoxEnd = m_ptBoxStart;
    InvalidateRect(nullptr);
}
