#pragma once
// The one view of the document: a scrolling area as wide as the drawn sweep
// (at most 32767 pixels) and 500 high. Every paint composes the picture
// off-screen (lines, labels, marker, box, trace) and copies it once.

#include "acquisition/document.h"
#include "display/geometry.h"
#include "display/view_window.h"

#include <QAbstractScrollArea>
#include <cstdint>
#include <functional>
#include <memory>

// Key-state flags of a mouse message, with the values the toolkit of origin uses.
enum : unsigned {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
    MK_XBUTTON1 = 0x0020,
    MK_XBUTTON2 = 0x0040,
};

class CDC;
class CScopeDoc;
class NavigableSource;
class QPrinter;
struct CPrintInfo;
struct DecodeOverlay;
struct AnnotationSettings;
struct OnView;
struct ReferenceTrace;
struct TriggerSettings;
struct TraceGeometry;

class CScopeView : public QAbstractScrollArea, public CDocumentView {
  public:
    // Registers itself with the document, which asks it to repaint.
    explicit CScopeView(CScopeDoc* pDoc, QWidget* parent = nullptr);
    ~CScopeView() override;

    CScopeDoc* GetDocument() const { return m_pDoc; }

    void OnInitialUpdate();
    // Paints everything onto the given surface: the window's, or a printer's.
    void OnDraw(CDC* pDC);
    // The document's repaint request: the whole view, at the next paint.
    void OnUpdate(CDocumentView* sender, long hint) override;
    // The paint covers its whole clip box itself.
    bool OnEraseBkgnd(CDC*) { return false; }

    // Printing: one landscape page, each view pixel six printer units. The
    // print loop (PrintJob) calls, in order: OnPreparePrinting, OnBeginPrinting,
    // for page 1 OnPrepareDC and OnPrint, then OnEndPrinting.
    // The print dialog, or the printer's defaults when printing direct.
    virtual bool OnPreparePrinting(CPrintInfo* pInfo);
    // Turns the job's page to landscape, whatever the dialog was set to.
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    // The scroll view's preparation for printing: one unit per printer unit,
    // no scroll offset, the origin at the top left of the printable area.
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo);
    // The 1:6 scale, then the picture.
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    // The dialog's part of OnPreparePrinting: the page range it chose.
    bool DoPreparePrinting(CPrintInfo* pInfo);
    // The print loop on the given printer surface; false when the job was
    // cancelled or the printer failed. A range without page 1 prints nothing.
    bool PrintJob(CPrintInfo& info, CDC& printerDC);

    // File Print (through the dialog) and the direct print on the printer's
    // settings; false when cancelled or failed.
    bool OnFilePrint(QPrinter& printer);
    bool OnFilePrintDirect(QPrinter& printer);
    // File Print Preview: the page in the preview window, drawn by the same
    // overrides.
    void OnFilePrintPreview(QPrinter& printer);
    // Draws the preview's page on its printer.
    void PrintPreviewPage(QPrinter* printer);
    // The print dialog: true to print. Tests replace it.
    std::function<bool(QPrinter&)> m_runPrintDialog;
    // How File Print writes the PDF file the dialog named: given the printer
    // and the print job, puts the page in the file (and says why not). Empty:
    // the printer writes the file itself.
    std::function<bool(QPrinter&, const std::function<bool()>& print)> m_printIntoFile;

    // Scroll extent in pixels: the height pages through; across, the view
    // moves in samples (see ViewWindow) and the bar counts samples.
    void SetScrollSizes(CSize total);
    CSize GetTotalSize() const { return m_sizeTotal; }
    // Across: the pixel of the drawn trace at the view's left edge.
    CPoint GetDeviceScrollPosition() const;

    // Which samples are on screen: the sweep's, the roll's or, with a
    // source set, a recording's.
    const ViewWindow& Window() const { return m_window; }
    // A recording to move through (null: the buffer's drawn length). The
    // source must outlive its use here; the view shows its first screen.
    void SetNavigableSource(NavigableSource* source);
    // The newest sample stays at the right edge until the user moves away.
    void FollowEnd();

    // Where the mouse position text goes (the control bar's position field).
    void SetPositionTextSink(std::function<void(const QString&)> sink);
    // Left and Right: a tenth of the screen back or on, within the data.
    void OnPageLeft();
    void OnPageRight();
    // Page Up and Page Down: one screen back or on; Home and End: the first
    // and the last sample of the whole sweep, roll or recording.
    void OnScreenBack();
    void OnScreenForward();
    void OnHome();
    void OnEnd();
    // Up and Down: the height, a tenth of its extent at a time.
    void OnPageUp();
    void OnPageDown();

    // Mouse handlers, given the key-state flags and the point in client
    // coordinates: hover test or drag, box start, box end.
    void OnMouseMove(unsigned nFlags, CPoint point);
    void OnLButtonDown(unsigned nFlags, CPoint point);
    void OnLButtonUp(unsigned nFlags, CPoint point);

    // Which line the pointer rests on; a left drag moves it.
    int m_bDragTrigger = 0;
    int m_bDragCursor1 = 0;
    int m_bDragCursor2 = 0;
    int m_bDragCursor3 = 0;
    // The dotted grid of divisions behind the picture (off by default).
    void SetShowGrid(bool show);
    bool ShowGrid() const { return m_bShowGrid; }
    // Decoding's rows under the trace (null: none), drawn in every paint.
    void SetDecodeOverlay(std::shared_ptr<const DecodeOverlay> overlay);
    const DecodeOverlay* GetDecodeOverlay() const { return m_pDecodeOverlay.get(); }
    // Moves the view so that the given sample of the buffer is in its middle.
    void ShowSample(uint64_t sample);

    // Layers under the trace: a kept reference (null: none), and one drawn by
    // its owner (persistence) given the surface, the trace's geometry, its
    // trigger alignment and the drawn length.
    void SetReferenceTrace(std::shared_ptr<const ReferenceTrace> reference);
    const ReferenceTrace* Reference() const { return m_pReference.get(); }
    // The sample the last painted trace started at (the software trigger's
    // alignment): a reference taken from the screen starts there too.
    uint32_t LastTraceStart() const { return m_nLastTraceStart; }
    using UnderTraceLayer = std::function<void(CDC&, const TraceGeometry&, const TriggerSettings&,
                                               uint32_t sampleCount)>;
    void SetUnderTraceLayer(UnderTraceLayer layer);

    // The measurement box in logical coordinates; empty while both are equal.
    CPoint m_ptBoxStart{};
    CPoint m_ptBoxEnd{};

  protected:
    // Asks for a repaint of a part of the window (client coordinates), or of
    // all of it when pRect is null.
    virtual void InvalidateRect(const CRect* pRect);

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    AnnotationSettings LoadAnnotationSettings(const OnView& onView) const;
    void DrawSweep(CDC& dc, const TriggerSettings& trigger, uint32_t sampleCount,
                   const TraceGeometry& geometry);
    void UpdateScrollBars();
    // Takes the extent and the time base of what is on view, and the view's
    // width, and brings the source's samples under the window.
    void SyncWindow();
    void CoverWindow();
    void UpdateHorizontalBar();
    void OnHorizontalBarMoved(int value);
    void AfterKeyMove();
    bool DrawOverview(CDC& dc, const TraceGeometry& geometry);
    void DrawUnderTrace(CDC& dc, const OnView& onView, const TraceGeometry& geometry,
                        const TriggerSettings& trigger, uint32_t sampleCount);
    CPoint ToLogical(CPoint client) const;
    void DragTo(CPoint client, CPoint p, int clientHeight);
    void HoverAt(CPoint p, int clientHeight);
    void SetLineCursor();

    CScopeDoc* m_pDoc;
    CSize m_sizeTotal{0, 0};
    std::function<void(const QString&)> m_positionSink;
    bool m_bShowGrid = false;
    // The drawn length the scroll extent was last computed for.
    uint32_t m_nScrolledLength = 0;
    ViewWindow m_window;
    NavigableSource* m_pSource = nullptr;
    // The source index of the buffer's first sample (0 without a source).
    uint64_t m_nBufferBase = 0;
    // The horizontal bar counts samples >> this, so any length fits its range.
    int m_nBarShift = 0;
    bool m_bSettingBar = false;
    std::shared_ptr<const ReferenceTrace> m_pReference;
    UnderTraceLayer m_underTrace;
    uint32_t m_nLastTraceStart = 0;
    std::shared_ptr<const DecodeOverlay> m_pDecodeOverlay;
};
