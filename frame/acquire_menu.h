#pragma once
// The Acquire menu: Normal, Average of N, High resolution kx and Peak
// detect, remembered in the profile with the window's other choices (not in
// the configuration file), and the rule the menu, SCPI and the command line
// share to set a type.

#include "acquisition/acquire_mode.h"

#include <QObject>

#include <functional>
#include <string>

class CMainFrame;
class CScopeDoc;
class QSettings;

// Sets the document's type and its count (the average's sweeps, or the
// conversions per sample of high resolution and peak detect) and repaints.
void ApplyAcquireMode(CScopeDoc& doc, const AcquireMode& mode);
void LoadAcquireMode(const QSettings& profile, CScopeDoc& doc);
void SaveAcquireMode(QSettings& profile, const CScopeDoc& doc);

class CAcquireMenu : public QObject {
  public:
    CAcquireMenu(CMainFrame& frame, CScopeDoc& doc);
    // Chooses the type, asking for the count where it has one; checks the
    // menu item and remembers the choice.
    void OnType(AcquireType type);
    // Puts the check marks where the document's type is.
    void UpdateChecks();
    // Asks for a count (the dialog; tests replace it): nothing when cancelled.
    std::function<std::optional<uint32_t>(const QString& label, uint32_t value, uint32_t low,
                                          uint32_t high)>
        m_askCount;

  private:
    CMainFrame& m_frame;
    CScopeDoc& m_doc;
};

CAcquireMenu* InstallAcquireMenu(CMainFrame& frame, CScopeDoc& doc);
