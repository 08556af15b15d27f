#include "display/scope_view.h"

#include "acquisition/scope_doc.h"
#include "display/annotations.h"
#include "display/offscreen_dc.h"
#include "display/painter_dc.h"
#include "display/trace.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

CScopeView::CScopeView(CScopeDoc* pDoc, QWidget* parent)
    : QAbstractScrollArea(parent), m_pDoc(pDoc) {
    // Every paint covers its clip box: nothing is erased first, so nothing flickers.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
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
    configure(horizontalScrollBar(), m_sizeTotal.cx, client.width());
    configure(verticalScrollBar(), m_sizeTotal.cy, client.height());
}

CPoint CScopeView::GetDeviceScrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CScopeView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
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

AnnotationSettings CScopeView::LoadAnnotationSettings() const {
    AnnotationSettings s;
    s.cursor1 = m_pDoc->m_nCursor1;
    s.cursor2 = m_pDoc->m_nCursor2;
    s.cursor3 = m_pDoc->m_nCursor3;
    s.triggerLevel = m_pDoc->m_nTriggerLevel.load();
    s.triggerMode = m_pDoc->m_nTriggerMode.load();
    s.demoMode = m_pDoc->m_nDemoMode;
    s.inputCorrection = m_pDoc->m_fInputCorrection;
    s.yCorrection = m_pDoc->m_fYCorrection.load();
    s.samplePeriod = m_pDoc->m_fSamplePeriod;
    s.timeBase = m_pDoc->m_fTimeBase;
    return s;
}

void CScopeView::OnDraw(CDC* pDC) {
    CScopeDoc* doc = m_pDoc;
    // 1. The scroll extent, only when the time base or the length changed.
    if (doc->m_bScrollSizeDirty) {
        doc->m_nScrollWidth = ComputeScrollWidth(doc->m_fTimeBase, doc->m_nSampleCount.load());
        SetScrollSizes(CSize{static_cast<int>(doc->m_nScrollWidth), kScrollHeight});
        doc->m_bScrollSizeDirty = 0;
    }
    // 2. The surface, filled with the background colour.
    COffscreenDC dc(pDC);
    // 3. The client size: every line sits relative to the bottom edge.
    const ClientArea client{viewport()->width(), viewport()->height()};
    const AnnotationSettings settings = LoadAnnotationSettings();
    // 4. Pens, made afresh for every paint.
    CPen triggerPen(PS_DOT, 0, Rgb(255, 150, 100));
    CPen boxPen(PS_SOLID, 0, Rgb(120, 200, 150));
    CPen cursorPen(PS_DASH, 0, Rgb(200, 200, 255));
    CPen zeroPen(PS_DASH, 0, Rgb(255, 100, 255));
    // 5. Cursor lines and zero line.
    CPen* initialPen =
        DrawAnnotationLines(dc, settings, client, doc->m_nScrollWidth, cursorPen, zeroPen);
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
    // 11. The trace, in the surface's own pen.
    if (doc->m_bShowTrace) {
        dc.SelectObject(initialPen);
        DrawSweep(dc, client.height);
    }
    // 12. Everything selected goes back before the objects go.
    dc.SelectObject(initialFont);
    dc.SelectObject(initialPen);
    // 13. The surface copies the picture to the target as it goes.
}

void CScopeView::DrawSweep(CDC& dc, int clientHeight) {
    CScopeDoc* doc = m_pDoc;
    TriggerSettings trigger;
    trigger.mode = doc->m_nTriggerMode.load();
    trigger.slope = doc->m_nTriggerSlope.load();
    trigger.level = doc->m_nTriggerLevel.load();
    trigger.yCorrection = doc->m_fYCorrection.load();
    const uint32_t count = doc->m_nSampleCount.load();
    const TraceGeometry geometry{clientHeight, doc->m_fTimeBase, trigger.yCorrection};

    // Only a completed sweep is drawn: the capture thread publishes under this lock.
    const auto samples = doc->m_Samples.Lock();
    const std::span<const uint8_t> buffer(samples.data(), SampleBuffer::kCapacity);
    const uint32_t start = FindTriggerStart(buffer, count, trigger);
    const uint32_t end = TraceEnd(start, count, geometry.timeBase);
    DrawTrace(dc, buffer, start, end, geometry);
    dc.Flush();
}

void CScopeView::SetPositionTextSink(std::function<void(const QString&)> sink) {
    m_positionSink = std::move(sink);
}

void CScopeView::OnPageLeft() {
    horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
}

void CScopeView::OnPageRight() {
    horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
}

void CScopeView::OnPageUp() {
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
}

void CScopeView::OnPageDown() {
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
}
