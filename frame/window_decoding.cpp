/*
 * Keeps the decoded annotations in step with the samples on view. A document update starts a
 * timer, DecodeOnViewNow copies the samples into a job for the worker, and the worker's signal
 * brings OnResult back on the window's thread to fill the table and the overlay. m_request is the
 * on/off switch that this path checks, and m_shown is the result that row clicks, the export and
 * LatestFor work from. A new stack is checked before it replaces the old one.
 */
#include "frame/window_decoding.h"

#include "acquisition/on_view.h"
#include "acquisition/scope_doc.h"
#include "display/decode_overlay.h"
#include "display/scope_view.h"
#include "frame/decode_dlg.h"
#include "frame/decode_dock.h"
#include "frame/main_frame.h"
#include "platform/message_box.h"
#include "resources/ids.h"
#include "storage/atomic_file.h"

#include <QAction>
#include <QFileDialog>
#include <QSettings>
#include <map>

namespace {

// The rows of one decoded sweep grouped as the view shows them: one row per
// decoder row, in the order they first appear.
std::shared_ptr<const DecodeOverlay> OverlayOf(const WindowDecodeResult& result) {
    auto overlay = std::make_shared<DecodeOverlay>();
    overlay->firstSample = result.bufferFirst;
    overlay->logic = result.logic;
    std::map<std::string, std::size_t> rowOf;
    for (const decode::DecodedRow& row : result.decoded.rows) {
        const std::string name = row.decoder + ": " + row.row;
        // The size before the insertion is the new row's index; a known name keeps its old one.
        // Rows named A, B, A thus go to indices 0, 1, 0.
        auto [at, added] = rowOf.try_emplace(name, overlay->rows.size());
        if (added)
            overlay->rows.push_back({name, {}});
        overlay->rows[at->second].spans.push_back(
            {row.startSample, row.endSample, row.text, row.shortText});
    }
    // Stable, so spans that start at the same sample keep the decoder's order.
    for (DecodeOverlayRow& row : overlay->rows)
        std::stable_sort(row.spans.begin(), row.spans.end(),
                         [](const AnnotationSpan& a, const AnnotationSpan& b) {
                             return a.startSample < b.startSample;
                         });
    return overlay;
}

} // namespace

CWindowDecoding::CWindowDecoding(CMainFrame& frame, CScopeDoc& doc, CScopeView& view)
    : QObject(&frame), m_frame(frame), m_doc(doc), m_view(view), m_pDock(new CDecodeDock(&frame)) {
    frame.addDockWidget(Qt::BottomDockWidgetArea, m_pDock);
    m_pDock->hide();
    m_pDock->SetClosedHandler([this] { ShowTable(false); });
    m_pDock->SetRowClickedHandler([this](int row) { ShowRowInView(row); });
    frame.Action(ids::ID_VIEW_DECODED)->setCheckable(true);
    frame.SetCommandHandler(ids::ID_DECODE, [this] { OnDecode(); });
    frame.SetCommandHandler(ids::ID_DECODE_OFF, [this] { TurnOff(); });
    frame.SetCommandHandler(ids::ID_VIEW_DECODED, [this] { OnDecodedTable(); });
    frame.SetCommandHandler(ids::ID_FILE_EXPORT_DECODED, [this] { OnExportDecoded(); });
    // Single shot with no delay: several updates within one turn of the event loop restart the
    // same timer and cost one decode, not several.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, [this] { DecodeOnViewNow(); });
    // Argumentless and queued: the result itself is taken under the worker's lock.
    connect(
        &m_worker, &DecodeWorker::ResultReady, this, [this] { OnResult(); }, Qt::QueuedConnection);
    m_runDialog = [](CDecodeDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    m_promptExportName = [this] {
        return QFileDialog::getSaveFileName(&m_frame, QStringLiteral("Export Decoded"),
                                            QStringLiteral("decoded.csv"),
                                            QStringLiteral("CSV files (*.csv);;All files (*)"));
    };
    m_doc.AddView(this);
    ShowTable(QSettings().value(QString::fromUtf8(kTableKey), false).toBool());
}

CWindowDecoding::~CWindowDecoding() {
    m_doc.RemoveView(this);
}

void CWindowDecoding::OnDecode() {
    std::string why;
    std::vector<decode::DecoderInfo> installed;
    if (!decode::PluginAvailable(why) || !decode::ListDecoders(installed, why)) {
        SayUnavailable(why);
        return;
    }
    const QSettings profile;
    CDecodeDialog dialog(std::move(installed),
                         profile.value(QString::fromUtf8(kStagesKey)).toStringList(),
                         profile.value(QString::fromUtf8(kThresholdKey)).toString(), &m_frame);
    if (!m_runDialog(dialog))
        return;
    TurnOn(dialog.Stages(), dialog.Threshold());
}

// Nothing is changed until the stack has been accepted, so a refusal leaves the profile and any
// decoding already under way as they were.
bool CWindowDecoding::TurnOn(const QStringList& stages, const QString& threshold) {
    std::string why;
    std::optional<decode::DecodeRequest> request = ReadDecodeRequest(stages, threshold, why);
    // The library judges the decoders and options now, once, not with every sweep.
    if (request && !decode::DecodeSession::Open(
                       request->stages, 1, [](const decode::Annotation&) {}, why))
        request.reset();
    if (!request) {
        Say(why);
        return false;
    }
    QSettings profile;
    profile.setValue(QString::fromUtf8(kStagesKey), stages);
    profile.setValue(QString::fromUtf8(kThresholdKey), threshold);
    m_request = std::move(request);
    m_stages = stages;
    ShowTable(true);
    // Decodes at once, since a held view may bring no update for a long time.
    DecodeOnViewNow();
    return true;
}

// The worker is not stopped here. Clearing m_request makes On() false, so OnResult drops whatever
// it still delivers, and clearing m_shown leaves nothing to export or click.
void CWindowDecoding::TurnOff() {
    m_request.reset();
    m_stages.clear();
    m_shown.reset();
    m_view.SetDecodeOverlay(nullptr);
    m_pDock->ShowRows({});
    m_pDock->ShowStatus(QStringLiteral("Decoding is off."));
}

void CWindowDecoding::OnDecodedTable() {
    // isHidden asks about the dock itself; isVisible would also be false whenever the frame is not
    // showing.
    ShowTable(m_pDock->isHidden());
}

// Dock, menu check mark and profile change together here, so closing the dock through its own
// handler unticks the command too.
void CWindowDecoding::ShowTable(bool show) {
    m_pDock->setVisible(show);
    m_frame.Action(ids::ID_VIEW_DECODED)->setChecked(show);
    QSettings().setValue(QString::fromUtf8(kTableKey), show);
}

void CWindowDecoding::OnUpdate(CDocumentView*, long) {
    if (On())
        m_refresh.start();
}

void CWindowDecoding::DecodeOnViewNow() {
    // The timer may still fire after TurnOff, which does not stop it.
    if (!m_request)
        return;
    DecodeJob job;
    {
        // One lock for the copy and its description, as the capture thread
        // publishes meanwhile.
        auto samples = m_doc.m_Samples.Lock();
        const OnView onView = DescribeOnView(m_doc, samples);
        const std::span<const uint8_t> described = DescribedSamples(samples, onView);
        // Copied, because the span points into the buffer and the worker reads the codes after the
        // lock is gone.
        job.codes.codes.assign(described.begin(), described.end());
        job.codes.samplePeriodUs = onView.samplePeriodUs;
        job.codes.voltsPerCode = VoltsPerCodeForInputCorrection(onView.inputCorrection);
        // The positions travel with the job, so that a result can still be placed after the view
        // has moved on.
        job.bufferFirst = onView.first;
        job.sourceStart = onView.sourceStart;
    }
    job.request = *m_request;
    m_worker.Submit(std::move(job));
}

// Signals may outnumber the results to show. If two are queued and the first call already took the
// newest result, the second finds the same pointer in m_shown and returns.
void CWindowDecoding::OnResult() {
    std::shared_ptr<const WindowDecodeResult> result = m_worker.Latest();
    // A result that came after decoding was turned off stays unseen.
    if (!result || !On() || result == m_shown)
        return;
    m_shown = result;
    // A failed result is kept in m_shown as well, so its users must check decoded.ok. Table and
    // overlay are emptied, or old annotations would stay under the new trace.
    if (!result->decoded.ok) {
        m_pDock->ShowStatus(QString::fromStdString(result->decoded.error));
        m_pDock->ShowRows({});
        m_view.SetDecodeOverlay(nullptr);
        return;
    }
    m_pDock->ShowStatus(QString());
    m_pDock->ShowRows(result->decoded.rows);
    m_view.SetDecodeOverlay(OverlayOf(*result));
}

// The texts must match in number and order: a stack of A, B is not found when B, A is asked for.
std::shared_ptr<const WindowDecodeResult>
CWindowDecoding::LatestFor(const std::vector<std::string>& stages) const {
    if (!m_shown || !m_shown->decoded.ok ||
        static_cast<std::size_t>(m_stages.size()) != stages.size())
        return nullptr;
    for (std::size_t i = 0; i < stages.size(); ++i)
        if (m_stages[static_cast<int>(i)].toStdString() != stages[i])
            return nullptr;
    return m_shown;
}

void CWindowDecoding::ShowRowInView(int row) {
    // The row number comes from the table, so it is checked against the result held now.
    if (!m_shown || row < 0 || static_cast<std::size_t>(row) >= m_shown->decoded.rows.size())
        return;
    // Counted from the start of the decoded copy, so the copy's own position is added: start 150
    // with sourceStart 20000 shows sample 20150; with sourceStart 0 and bufferFirst 500 it shows
    // 650.
    const uint64_t start = m_shown->decoded.rows[static_cast<std::size_t>(row)].startSample;
    // The view counts a recording's or roll's samples in their source, a
    // sweep's in the buffer.
    m_view.ShowSample((m_shown->sourceStart != 0 ? m_shown->sourceStart : m_shown->bufferFirst) +
                      start);
}

void CWindowDecoding::OnExportDecoded() {
    // Success is what counts, not the number of rows: a decode that found no annotations can still
    // be exported.
    if (!m_shown || !m_shown->decoded.ok) {
        Say("Nothing is decoded: Tools > Decode... turns decoding on.");
        return;
    }
    const QString file = m_promptExportName();
    if (file.isEmpty())
        return;
    std::string error;
    if (!storage::WriteFileAtomically(file.toStdString(), decode::DecodedCsv(m_shown->decoded.rows),
                                      &error))
        Say("Cannot write " + file.toStdString() + ": " + error);
}

// Leaves the reason in the menu text and takes the command's handler away. Nothing here binds it
// again, so the item stays like this for the life of the window.
void CWindowDecoding::SayUnavailable(const std::string& why) {
    QAction* item = m_frame.Action(ids::ID_DECODE);
    item->setText(QStringLiteral("Decode... (not available: %1)").arg(QString::fromStdString(why)));
    m_frame.SetCommandHandler(ids::ID_DECODE, nullptr);
    Say(why);
}

void CWindowDecoding::Say(const std::string& text) {
    platform::AfxMessageBox(text, platform::kMbOk | platform::kMbIconExclamation);
}

CWindowDecoding* InstallWindowDecoding(CMainFrame& frame, CScopeDoc& doc, CScopeView& view) {
    return new CWindowDecoding(frame, doc, view);
}
