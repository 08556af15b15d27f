#pragma once
// File > "Export Session...": the sweep on view as a sigrok session (.sr)
// that PulseView opens; the same writer serves --export-sr.

#include "storage/sigrok_session.h"

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>

class CMainFrame;
class CScopeDoc;

// Copies the sweep on view, then writes it without holding up the capture thread.
storage::SessionResult ExportDocumentSession(CScopeDoc& doc, const std::filesystem::path& file);

class CSessionExport : public QObject {
  public:
    // Binds the command on the frame, which owns the result.
    CSessionExport(CMainFrame& frame, CScopeDoc& doc);
    void OnExportSession();

    // Asks for the file to write; an empty answer cancels. Tests answer it themselves.
    std::function<QString()> m_promptSaveName;

  private:
    CMainFrame& m_frame;
    CScopeDoc& m_doc;
};

CSessionExport* InstallSessionExport(CMainFrame& frame, CScopeDoc& doc);
