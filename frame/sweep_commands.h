#pragma once
// The window's commands for the sweep on screen: File > "Export Sweep..."
// (CSV), File > "Export Picture..." (PNG) and Tools > "Measurements" (the
// dock, remembered in the profile).

#include <QObject>
#include <QString>
#include <functional>

class CMainFrame;
class CMeasurementsDock;
class CScopeDoc;
class CScopeView;

class CSweepCommands : public QObject {
  public:
    // Adds the dock to the frame (shown when the profile says so) and binds
    // the three commands. The frame owns the result.
    CSweepCommands(CMainFrame& frame, CScopeDoc& doc, CScopeView& view);

    void OnExportSweep();
    void OnExportPicture();
    void OnMeasurements();
    void ShowMeasurements(bool show);

    CMeasurementsDock* Dock() const { return m_pDock; }

    // Asks for the file to write: caption, suggested name, filter; an empty
    // answer cancels. Tests answer it themselves.
    std::function<QString(const QString&, const QString&, const QString&)> m_promptSaveName;

    static constexpr const char* kProfileKey = "Settings/ShowMeasurements";

  private:
    void Report(const std::string& error);

    CMainFrame& m_frame;
    CScopeDoc& m_doc;
    CScopeView& m_view;
    CMeasurementsDock* m_pDock;
};

// The commands for this frame, document and view.
CSweepCommands* InstallSweepCommands(CMainFrame& frame, CScopeDoc& doc, CScopeView& view);
