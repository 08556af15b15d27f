// The one-shot steps of a run without a window: one sweep with the saved
// settings (or, for a print alone, the start-up's first), then the sweep's
// CSV file, the view's picture and the measurements.

#include "acquisition/scope_doc.h"
#include "frame/acquire_menu.h"
#include "frame/main_frame.h"
#include "frame/picture_legend.h"
#include "frame/sweep_outputs.h"
#include "resources/ids.h"
#include "shell/batch_progress.h"
#include "shell/batch_run.h"
#include "shell/scope_app.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <filesystem>

namespace {

// How often a progress line is renewed.
constexpr int kProgressTickMs = 250;

// Waits for the next sweep: the frame answers each finished sweep with a
// repaint request, and a published sweep is always a different buffer from
// the one shown before it. An empty sweep publishes nothing, so for it the
// repaint request alone tells (in a run without a window nothing else asks
// for one).
class SweepWaiter final : public CDocumentView {
  public:
    SweepWaiter(CScopeDoc& doc, const CMainFrame& frame)
        : m_doc(doc), m_frame(frame), m_pShown(doc.m_Samples.Lock().data()) {
        m_doc.AddView(this);
    }
    ~SweepWaiter() override { m_doc.RemoveView(this); }

    void OnUpdate(CDocumentView*, long) override {
        // A port that failed ends the wait too: no sweep will come.
        if (m_doc.m_nSampleCount.load() == 0 || m_doc.m_Samples.Lock().data() != m_pShown ||
            !m_frame.PortFailure().empty()) {
            m_bDone = true;
            m_loop.quit();
        }
    }

    // False when the time ran out first.
    bool Wait(double seconds) {
        if (m_bDone)
            return true;
        QTimer::singleShot(static_cast<int>(seconds * 1000.0 + 0.5), &m_loop, &QEventLoop::quit);
        m_loop.exec();
        return m_bDone;
    }

  private:
    CScopeDoc& m_doc;
    const CMainFrame& m_frame;
    const uint8_t* m_pShown;
    bool m_bDone = false;
    QEventLoop m_loop;
};

QString TriggerName(int mode) {
    switch (mode) {
    case 0:
        return QStringLiteral("trigger off");
    case 1:
        return QStringLiteral("software trigger");
    case 2:
        return QStringLiteral("hardware trigger");
    default:
        return QStringLiteral("trigger mode %1").arg(mode);
    }
}

BatchOutcome NoWindow() {
    return {kExitFailure, QStringLiteral("the main window did not start")};
}

std::filesystem::path PathOf(const QString& file) {
    return std::filesystem::path(file.toStdU16String());
}

BatchOutcome FromExport(const analysis::ExportResult& result) {
    if (result.ok)
        return {};
    return {kExitFailure, QString::fromStdString(result.error)};
}

BatchOutcome NoSweepInTime(const CScopeDoc* doc, const CommandLineOptions& options) {
    return {kExitTimedOut,
            QStringLiteral("no sweep within %1 s: the trigger did not come, or the sweep takes "
                           "longer (%2, %3 samples); --timeout allows more time.")
                .arg(options.timeoutSeconds)
                .arg(TriggerName(doc->m_nTriggerMode))
                .arg(doc->m_nSampleCount.load())};
}

} // namespace

BatchOutcome BatchOneRecord(CScopeApp& app, const CommandLineOptions& options) {
    CMainFrame* frame = app.MainFrame();
    CScopeDoc* doc = app.Document();
    if (!frame || !doc)
        return NoWindow();
    if (options.acquire)
        ApplyAcquireMode(*doc, *options.acquire);
    // A long sweep tells how far it has come, on a terminal only.
    TerminalProgress progress = TerminalProgress::OnStandardError();
    QTimer tick;
    if (progress.Shown()) {
        QObject::connect(&tick, &QTimer::timeout, [&progress, doc] {
            progress.Show(SweepProgressLine(doc->m_SweepTiming.Progress()));
        });
        tick.start(kProgressTickMs);
    }
    // An average takes as many sweeps as it averages; every other type one.
    const AcquireMode mode = doc->AcquireModeNow();
    const uint32_t sweeps = mode.type == AcquireType::kAverage ? mode.count : 1;
    for (uint32_t k = 0; k < sweeps; ++k) {
        SweepWaiter waiter(*doc, *frame);
        frame->OnCommand(ids::ID_ONE_RECORD);
        if (!waiter.Wait(options.timeoutSeconds))
            return NoSweepInTime(doc, options);
        if (!frame->PortFailure().empty())
            return BatchOutcome{kExitFailure, QString::fromStdString(frame->PortFailure())};
    }
    return {};
}

BatchOutcome BatchFirstSweep(CScopeApp& app, const CommandLineOptions& options) {
    CMainFrame* frame = app.MainFrame();
    CScopeDoc* doc = app.Document();
    if (!frame || !doc)
        return NoWindow();
    // Watching before looking: a sweep published in between still ends the wait.
    SweepWaiter waiter(*doc, *frame);
    // The buffer's lock is let go before the wait: the paints need it.
    const bool swept = doc->m_Samples.Lock().generation() > 0;
    if (doc->m_nDemoMode != 0 || swept || waiter.Wait(options.timeoutSeconds))
        return {};
    return NoSweepInTime(doc, options);
}

BatchOutcome BatchExportCsv(CScopeApp& app, const CommandLineOptions& options) {
    CScopeDoc* doc = app.Document();
    if (!doc)
        return NoWindow();
    return FromExport(ExportDocumentSweepCsv(*doc, PathOf(options.exportCsv)));
}

BatchOutcome BatchExportPng(CScopeApp& app, const CommandLineOptions& options) {
    CScopeView* view = app.View();
    if (!view || !app.MainFrame())
        return NoWindow();
    // With its legend, as the window's Export Picture writes it.
    return FromExport(ExportPictureWithLegendPng(
        *view, QString::fromStdString(app.MainFrame()->Source().description), options.exportPng));
}

BatchOutcome BatchMeasure(CScopeApp& app, const CommandLineOptions&) {
    CScopeDoc* doc = app.Document();
    if (!doc)
        return NoWindow();
    for (const analysis::MeasurementRow& row :
         analysis::MeasurementRows(MeasureDocumentSweep(*doc))) {
        std::printf("%s\n", FormatMeasurementLine(row).c_str());
        if (!row.reading.Valid())
            std::fprintf(stderr, "zephtora: %s: %s\n", row.name, row.reading.reason);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return {kExitFailure, QStringLiteral("the measurements could not be written to standard "
                                             "output")};
    return {};
}
