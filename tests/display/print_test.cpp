// Printing: the order of the print overrides, the 1:6 mapping, page 1 only,
// the landscape page, and one real PDF rendered back to pixels.

#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "acquisition/sweep.h"
#include "calibrator_sweep.h"
#include "display/print_info.h"
#include "display/recording_dc.h"
#include "display/scope_view.h"
#include "pdf_pages.h"

#include "platform/priority.h"
#include "platform/simulated_converter.h"
#include <QAction>
#include <QApplication>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

namespace {

using Log = std::vector<std::string>;

// A view that notes each print override as the loop calls it.
class LoggingView : public CScopeView {
  public:
    LoggingView(CScopeDoc* doc, Log* log) : CScopeView(doc), m_log(log) {}
    bool OnPreparePrinting(CPrintInfo* pInfo) override {
        m_log->push_back("prepare");
        return CScopeView::OnPreparePrinting(pInfo);
    }
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override {
        m_log->push_back("begin");
        CScopeView::OnBeginPrinting(pDC, pInfo);
    }
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override {
        m_log->push_back("prepare dc");
        CScopeView::OnPrepareDC(pDC, pInfo);
    }
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override {
        m_log->push_back("print page " + std::to_string(pInfo->m_nCurPage));
        CScopeView::OnPrint(pDC, pInfo);
    }
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override {
        m_log->push_back("end");
        CScopeView::OnEndPrinting(pDC, pInfo);
    }

  private:
    Log* m_log;
};

// A printer surface that notes its pages in the same log.
class LoggingPrinterDC : public CRecordingDC {
  public:
    explicit LoggingPrinterDC(Log* log) : CRecordingDC(CRect{0, 0, 6600, 4800}, true), m_log(log) {}
    bool StartPage() override {
        m_log->push_back("start page");
        return CRecordingDC::StartPage();
    }
    bool EndPage() override {
        m_log->push_back("end page");
        return CRecordingDC::EndPage();
    }
    bool EndDoc() override {
        m_log->push_back("end doc");
        return CRecordingDC::EndDoc();
    }

  private:
    Log* m_log;
};

// A flat sweep on the baseline; no demo notice, no trigger search.
class PrintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            auto samples = doc.m_Samples.Lock();
            std::fill(samples.data(), samples.data() + 7000, uint8_t{0});
        }
        doc.m_nSampleCount = 6000;
        doc.m_nTriggerMode = 0;
        doc.m_nDemoMode = 0;
        doc.m_bShowTrace = 1;
        view.show();
        view.OnInitialUpdate();
        SetClientHeight(400);
    }

    void SetClientHeight(int height) {
        view.resize(1000, 400);
        view.resize(1000, height + view.height() - view.viewport()->height());
        ASSERT_EQ(view.viewport()->height(), height);
    }

    // Prints on a recording printer; the dialog, when asked, chooses nothing.
    std::vector<DCCall> PrintRecorded(CPrintInfo& info) {
        LoggingPrinterDC dc(&log);
        EXPECT_TRUE(view.PrintJob(info, dc));
        return dc.Calls();
    }

    std::vector<DCCall> PrintDirectRecorded() {
        CPrintInfo info;
        info.m_bDirect = true;
        return PrintRecorded(info);
    }

    // The trace's points: drawn in the surface's initial black pen.
    static std::vector<DCCall> TracePoints(const std::vector<DCCall>& calls) {
        std::vector<DCCall> points;
        for (const DCCall& c : calls)
            if ((c.op == DCCall::Op::MoveTo || c.op == DCCall::Op::LineTo) &&
                c.penStyle == PS_SOLID && c.penColor == QColor(Qt::black))
                points.push_back(c);
        return points;
    }

    Log log;
    CScopeDoc doc;
    LoggingView view{&doc, &log};
};

TEST_F(PrintTest, TheLoopCallsTheOverridesInOrderForPageOneAlone) {
    const std::vector<DCCall> calls = PrintDirectRecorded();
    const Log expected{"prepare",      "begin",    "start page", "prepare dc",
                       "print page 1", "end page", "end",        "end doc"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(calls.empty());
}

TEST_F(PrintTest, ThePageIsMappedOneToSixBeforeAnythingIsDrawnAndTheWholePageIsFilled) {
    const std::vector<DCCall> calls = PrintDirectRecorded();
    std::vector<std::string> mapping;
    size_t i = 0;
    for (; i < calls.size() && calls[i].op != DCCall::Op::FillSolidRect; ++i) {
        const DCCall& c = calls[i];
        ASSERT_TRUE(c.op == DCCall::Op::SetMapMode || c.op == DCCall::Op::SetWindowExt ||
                    c.op == DCCall::Op::SetViewportExt || c.op == DCCall::Op::SetWindowOrg ||
                    c.op == DCCall::Op::SetViewportOrg || c.op == DCCall::Op::StartPage)
            << "drawing before the mapping, call " << i;
        if (c.op != DCCall::Op::StartPage)
            mapping.push_back(std::to_string(int(c.op)) + ":" + std::to_string(c.x) + "," +
                              std::to_string(c.y));
    }
    using Op = DCCall::Op;
    auto token = [](Op op, int x, int y) {
        return std::to_string(int(op)) + ":" + std::to_string(x) + "," + std::to_string(y);
    };
    const std::vector<std::string> expected{
        token(Op::SetMapMode, MM_TEXT, 0), token(Op::SetWindowOrg, 0, 0),
        token(Op::SetViewportOrg, 0, 0),   token(Op::SetMapMode, MM_ISOTROPIC, 0),
        token(Op::SetWindowExt, 1, 1),     token(Op::SetViewportExt, 6, 6)};
    EXPECT_EQ(mapping, expected);
    // The page (6600 x 4800 printer units) in logical units, no memory surface.
    ASSERT_LT(i, calls.size());
    EXPECT_EQ(calls[i].rect, (CRect{0, 0, 1100, 800}));
    EXPECT_EQ(calls[i].color, QColor(Qt::white));
    for (const DCCall& c : calls)
        EXPECT_NE(c.op, DCCall::Op::CreateCompatibleDC);
}

TEST_F(PrintTest, AViewFourHundredHighPutsTheBaselineSixTimes390UnitsBelowTheTop) {
    const std::vector<DCCall> points = TracePoints(PrintDirectRecorded());
    ASSERT_GT(points.size(), 1000u);
    for (const DCCall& c : points)
        ASSERT_EQ(c.device.y, 2340);
    EXPECT_EQ(points.front().device.x, 0);
    // The trace runs to the right edge of the page (1100 view pixels) at least.
    EXPECT_GE(points.back().device.x, 6 * 1099);
}

TEST_F(PrintTest, AViewScrolledToTheRightStillPrintsFromTheLeftEndOfTheTrace) {
    view.horizontalScrollBar()->setValue(3000);
    ASSERT_EQ(view.GetDeviceScrollPosition().x, 3000);
    const std::vector<DCCall> calls = PrintDirectRecorded();
    const std::vector<DCCall> points = TracePoints(calls);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front().device.x, 0);
    // The cursor lines too start at the left end of the drawing area.
    for (const DCCall& c : calls) {
        if (c.op == DCCall::Op::MoveTo && c.penStyle == PS_DASH) {
            EXPECT_EQ(c.device.x, 0);
        }
    }
}

struct RangeCase {
    int from; // 0: all pages
    int to;
    int pagesPrinted;
};

class PrintRange : public PrintTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(PrintRange, OnlyARangeWithPageOnePrintsAndThenPageOneAlone) {
    const RangeCase& c = GetParam();
    QPrinter printer;
    view.m_runPrintDialog = [&](QPrinter& p) {
        p.setPrintRange(c.from == 0 ? QPrinter::AllPages : QPrinter::PageRange);
        p.setFromTo(c.from, c.to);
        return true;
    };
    CPrintInfo info;
    info.m_pPrinter = &printer;
    const std::vector<DCCall> calls = PrintRecorded(info);
    EXPECT_EQ(std::count(log.begin(), log.end(), "start page"), c.pagesPrinted);
    EXPECT_EQ(std::count(log.begin(), log.end(), "print page 1"), c.pagesPrinted);
    if (c.pagesPrinted == 0) {
        // Not even the page's background: the job ends without a page.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls.front().op, DCCall::Op::EndDoc);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintRange,
                         ::testing::Values(RangeCase{2, 3, 0}, RangeCase{2, 2, 0},
                                           RangeCase{1, 3, 1}, RangeCase{1, 1, 1},
                                           RangeCase{0, 0, 1}));

TEST_F(PrintTest, ACancelledDialogPrintsNothing) {
    QPrinter printer;
    view.m_runPrintDialog = [](QPrinter&) { return false; };
    CPrintInfo info;
    info.m_pPrinter = &printer;
    LoggingPrinterDC dc(&log);
    EXPECT_FALSE(view.PrintJob(info, dc));
    EXPECT_EQ(log, Log{"prepare"});
}

// A client taller than the page holds at six units a pixel (1000 x 6 > 4800):
// the picture is scaled down uniformly until it fits, so the baseline, ten
// pixels above the client's bottom, stays on the page.
TEST_F(PrintTest, APictureTooLargeForThePageIsScaledDownUntilItFits) {
    SetClientHeight(1000);
    const std::vector<DCCall> calls = PrintDirectRecorded();
    const std::vector<DCCall> points = TracePoints(calls);
    ASSERT_GT(points.size(), 100u);
    for (const DCCall& c : points)
        ASSERT_EQ(c.device.y, 4752); // 990 x 4800 / 1000
    EXPECT_EQ(FitPrintMapping({1000, 400}, {6600, 4800}).viewportExt, (CSize{6, 6}));
    EXPECT_EQ(FitPrintMapping({1100, 800}, {6600, 4800}).viewportExt, (CSize{6, 6}));
    EXPECT_EQ(FitPrintMapping({1900, 900}, {6600, 4800}).windowExt, (CSize{1900, 900}));
    EXPECT_EQ(FitPrintMapping({1900, 900}, {6600, 4800}).viewportExt, (CSize{6600, 4800}));
}

// The page is always landscape: the preview offers no orientation.
TEST_F(PrintTest, ThePreviewOffersNoOrientationChoice) {
    QPrinter printer(QPrinter::HighResolution);
    int visibleOrientationActions = -1;
    QTimer::singleShot(0, [&] {
        QWidget* preview = QApplication::activeModalWidget();
        if (!preview)
            return;
        visibleOrientationActions = 0;
        int found = 0;
        for (QAction* action : preview->findChildren<QAction*>()) {
            if (action->text() == QStringLiteral("Portrait") ||
                action->text() == QStringLiteral("Landscape")) {
                ++found;
                visibleOrientationActions += action->isVisible() ? 1 : 0;
            }
        }
        if (found != 2)
            visibleOrientationActions = -2;
        preview->close();
    });
    view.OnFilePrintPreview(printer);
    EXPECT_EQ(visibleOrientationActions, 0);
}

TEST_F(PrintTest, ThePreviewShowsOneLandscapePageEvenWhenSetUpAsPortrait) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Portrait);
    QPrintPreviewWidget preview(&printer);
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested,
                     [this](QPrinter* p) { view.PrintPreviewPage(p); });
    preview.updatePreview();
    EXPECT_EQ(preview.pageCount(), 1);
    EXPECT_EQ(preview.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(std::count(log.begin(), log.end(), "print page 1"), 1);
}

bool DarkNear(const QImage& page, int x, int y, int rows) {
    for (int dy = -rows; dy <= rows; ++dy)
        if (y + dy >= 0 && y + dy < page.height() && qGray(page.pixel(x, y + dy)) < 160)
            return true;
    return false;
}

// Prints the view through the PDF printer at 600 dpi and renders the page at
// 100 dpi, where one view pixel at the fixed 1:6 scale is one rendered pixel.
struct PrintedPdf {
    QImage page;
    QRect printable; // at 100 dpi
};

PrintedPdf PrintToPdfPage(CScopeView& view) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("calibrator.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    view.m_runPrintDialog = [](QPrinter& p) {
        p.setPageOrientation(QPageLayout::Portrait);
        return true;
    };
    EXPECT_TRUE(view.OnFilePrint(printer));
    EXPECT_EQ(printer.resolution(), 600);
    if (const char* keep = std::getenv("ZT_PRINT_PDF"))
        QFile::copy(pdf, QString::fromLocal8Bit(keep));
    const PdfPages rendered = RenderPdfPages(pdf, 100);
    EXPECT_TRUE(rendered.error.isEmpty()) << rendered.error.toStdString();
    EXPECT_EQ(rendered.pages.size(), 1u);
    if (rendered.pages.empty())
        return {};
    return {rendered.pages.front(), printer.pageLayout().paintRectPixels(100)};
}

// The trace's level stretches lie where the view drew them, at scale
// rendered pixels per view pixel, with the baseline at baselineRow view
// pixels below the top.
void ExpectLevelsOnPage(CScopeDoc& doc, const PrintedPdf& printed, double scale, int baselineRow) {
    ASSERT_FALSE(printed.page.isNull());
    EXPECT_GT(printed.page.width(), printed.page.height());
    auto samples = doc.m_Samples.Lock();
    // Columns away from the square wave's edges, where the trace is level.
    auto level = [&](int i) {
        for (int k = -3; k <= 3; ++k)
            if (std::abs(int(samples[i + k]) - int(samples[i])) > 6)
                return false;
        return true;
    };
    int checked = 0;
    for (int i = 3; i < 1000; i += 41) {
        if (!level(i))
            continue;
        ++checked;
        const int x = printed.printable.left() + static_cast<int>(i * scale);
        const int y =
            printed.printable.top() + static_cast<int>((baselineRow - samples[i]) * scale);
        EXPECT_TRUE(DarkNear(printed.page, x, y, 2)) << "sample " << i << " not at row " << y;
        EXPECT_FALSE(DarkNear(printed.page, x, y - 40, 3)) << "sample " << i;
    }
    EXPECT_GT(checked, 10);
}

// The whole road to paper: a dialog left at portrait, the PDF printer at
// 600 dpi, the page rendered at 100 dpi, where one view pixel (six printer
// units) is one rendered pixel.
TEST_F(PrintTest, TheCalibratorPrintsOnOneLandscapePdfPageWithEachViewPixelSixUnits) {
    CaptureCalibratorSweep(doc, 2000);
    ASSERT_FALSE(HasFailure());
    doc.m_bShowTrace = 1;
    ExpectLevelsOnPage(doc, PrintToPdfPage(view), 1.0, 390);
}

// A maximised window taller than the page holds at 1:6: the whole picture,
// down to the low level and the zero line, still lands on the page, scaled
// down uniformly.
TEST_F(PrintTest, ATallWindowPrintsWholeOnThePdfPageScaledDown) {
    CaptureCalibratorSweep(doc, 2000);
    ASSERT_FALSE(HasFailure());
    doc.m_bShowTrace = 1;
    SetClientHeight(1000);
    const PrintedPdf printed = PrintToPdfPage(view);
    ASSERT_FALSE(printed.page.isNull());
    ASSERT_LT(printed.printable.height(), 1000); // at 1:6 it would not fit
    const double scale = printed.printable.height() / 1000.0;
    ExpectLevelsOnPage(doc, printed, scale, 990);
    // Nothing is drawn below the printable area: the picture ends on the page.
    EXPECT_FALSE(
        DarkNear(printed.page, printed.printable.left() + 500, printed.printable.bottom() + 6, 3));
}

} // namespace
