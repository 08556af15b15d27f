/*
 * Turns the sweep on view into a reference trace in volts, or reads one from a file, and hands it
 * to the view to draw. The constructor binds three frame commands to OnSave, OnLoad and OnClear,
 * and what they produce goes through Show. No reference is kept here: the view holds it, so
 * HasReference asks the view.
 */
#include "frame/reference_command.h"

#include "acquisition/on_view.h"
#include "acquisition/scope_doc.h"
#include "display/scope_view.h"
#include "frame/main_frame.h"
#include "frame/sweep_on_view.h"
#include "platform/message_box.h"
#include "resources/ids.h"
#include "storage/reference_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

std::filesystem::path PathOf(const QString& file) {
    return std::filesystem::path(file.toStdU16String());
}

} // namespace

ReferenceTrace ReferenceFromView(CScopeDoc& doc, const CScopeView& view) {
    // Works on a copy, so the codes, their period and their input correction belong to one sweep
    // during the whole conversion.
    const SweepOnView onView = CopySweepOnView(doc);
    ReferenceTrace reference;
    reference.samplePeriodUs = onView.samplePeriodUs;
    const double voltsPerCode = VoltsPerCodeForInputCorrection(onView.inputCorrection);
    // Clamped to the number of codes, or the unsigned subtraction below would wrap. With 1000
    // codes and a trace start of 1200, start becomes 1000 and the trace stays empty, which OnSave
    // takes as nothing to save.
    const std::size_t start = std::min<std::size_t>(view.LastTraceStart(), onView.codes.size());
    reference.volts.reserve(onView.codes.size() - start);
    for (std::size_t i = start; i < onView.codes.size(); ++i)
        reference.volts.push_back(static_cast<float>(onView.codes[i] * voltsPerCode));
    reference.label =
        "saved " +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    return reference;
}

CReferenceCommand::CReferenceCommand(CMainFrame& frame, CScopeDoc& doc, CScopeView& view)
    : QObject(&frame), m_frame(frame), m_doc(doc), m_view(view) {
    // The dialog starts in the folder where OnSave puts its file.
    m_promptLoad = [this] {
        return QFileDialog::getOpenFileName(
            &m_frame, QStringLiteral("Load Reference"), QFileInfo(SavedFile()).path(),
            QStringLiteral("References and recordings (*.csv *.wav);;All files (*)"));
    };
    frame.SetCommandHandler(ids::ID_REFERENCE_SAVE, [this] { OnSave(); });
    frame.SetCommandHandler(ids::ID_REFERENCE_LOAD, [this] { OnLoad(); });
    frame.SetCommandHandler(ids::ID_REFERENCE_CLEAR, [this] { OnClear(); });
}

QString CReferenceCommand::SavedFile() const {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("reference.csv"));
}

bool CReferenceCommand::HasReference() const {
    return m_view.Reference() != nullptr;
}

void CReferenceCommand::OnSave() {
    auto reference = std::make_shared<ReferenceTrace>(ReferenceFromView(m_doc, m_view));
    if (reference->volts.empty())
        return;
    // Kept for a later session too; a folder that cannot be written only
    // costs that.
    if (const QString file = SavedFile(); !file.isEmpty() && QDir().mkpath(QFileInfo(file).path()))
        storage::SaveReferenceFile(PathOf(file), *reference);
    // Given away only now, because writing the file above still reads the trace.
    Show(std::move(reference));
}

void CReferenceCommand::OnLoad() {
    const QString file = m_promptLoad();
    if (!file.isEmpty())
        Load(file);
}

bool CReferenceCommand::Load(const QString& file) {
    std::string error;
    auto reference = storage::LoadReferenceFile(PathOf(file), &error);
    // A failed load returns before Show, so the reference on view stays as it was.
    if (!reference) {
        platform::AfxMessageBox("Could not load the reference: " + error,
                                platform::kMbOk | platform::kMbIconExclamation);
        return false;
    }
    reference->label = QFileInfo(file).fileName().toStdString();
    Show(std::make_shared<ReferenceTrace>(std::move(*reference)));
    return true;
}

void CReferenceCommand::OnClear() {
    // A null trace means no reference, which is what HasReference tests for.
    Show(nullptr);
}

void CReferenceCommand::Show(std::shared_ptr<const ReferenceTrace> reference) {
    m_view.SetReferenceTrace(std::move(reference));
}

CReferenceCommand* InstallReferenceCommand(CMainFrame& frame, CScopeDoc& doc, CScopeView& view) {
    // The frame is the QObject parent and deletes the command; the caller must not.
    return new CReferenceCommand(frame, doc, view);
}
