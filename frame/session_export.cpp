/*
 * Writes the sweep on view to a sigrok session file, either for the frame's export command, which
 * asks for a name first, or for a caller that already has a path.
 */
#include "frame/session_export.h"

#include "frame/main_frame.h"
#include "frame/sweep_on_view.h"
#include "platform/message_box.h"
#include "resources/ids.h"

#include <QFileDialog>

storage::SessionResult ExportDocumentSession(CScopeDoc& doc, const std::filesystem::path& file) {
    // Codes, period and correction come from one copy, so the file describes a single sweep.
    const SweepOnView sweep = CopySweepOnView(doc);
    return storage::ExportSigrokSession(file,
                                        {sweep.codes, sweep.samplePeriodUs, sweep.inputCorrection});
}

CSessionExport::CSessionExport(CMainFrame& frame, CScopeDoc& doc)
    : QObject(&frame), m_frame(frame), m_doc(doc) {
    m_promptSaveName = [this] {
        return QFileDialog::getSaveFileName(
            &m_frame, QStringLiteral("Export Session"), QStringLiteral("sweep.sr"),
            QStringLiteral("sigrok sessions (*.sr);;All files (*)"));
    };
    frame.SetCommandHandler(ids::ID_FILE_EXPORT_SESSION, [this] { OnExportSession(); });
}

void CSessionExport::OnExportSession() {
    const QString file = m_promptSaveName();
    if (file.isEmpty())
        return;
    // The sweep is copied after the name is given, so the file holds what is on view then, not
    // when the dialog opened.
    const storage::SessionResult result =
        ExportDocumentSession(m_doc, std::filesystem::path(file.toStdU16String()));
    if (!result.ok)
        platform::ShowMessageBox(&m_frame, result.error, platform::kAppName,
                                 platform::kMbIconExclamation);
}

CSessionExport* InstallSessionExport(CMainFrame& frame, CScopeDoc& doc) {
    return new CSessionExport(frame, doc);
}
