#pragma once
// The trigger's noise reject, holdoff and position, and "Level to 50 %": the
// window's Trigger menu, the profile that remembers them (not the
// configuration file, whose format stays as it is) and the rules the menu and
// SCPI share.

#include <QObject>

#include <string>

class CMainFrame;
class CScopeDoc;
class QSettings;

struct TriggerOptions {
    double hysteresisVolts = 0.0; // at the probe
    double holdoffSeconds = 0.0;
    int positionPercent = 0; // of the sweep before the trigger point
};

// The longest holdoff the controls take.
inline constexpr double kMaxHoldoffSeconds = 10.0;

// The document's options, hysteresis in volts at the live input correction.
TriggerOptions ReadTriggerOptions(const CScopeDoc& doc);
// Why the options cannot be set (out of range, in words), or "" and set.
std::string ApplyTriggerOptions(CScopeDoc& doc, const TriggerOptions& options);
// The profile's keys, under Trigger/; a missing or bad value leaves the
// document's as it is.
void LoadTriggerOptions(const QSettings& profile, CScopeDoc& doc);
void SaveTriggerOptions(QSettings& profile, const CScopeDoc& doc);
// The level at the middle of what is on view, kept within the heights the
// frame's view can drag it to (when it has a view); false when nothing is on
// view.
bool SetTriggerLevelToMiddle(CScopeDoc& doc, const CMainFrame* frame = nullptr);

class CTriggerOptions : public QObject {
  public:
    // Binds the Trigger menu's commands; loads the profile's options.
    CTriggerOptions(CMainFrame& frame, CScopeDoc& doc);
    void OnLevelToMiddle();
    void OnOptions();

  private:
    CMainFrame& m_frame;
    CScopeDoc& m_doc;
};

CTriggerOptions* InstallTriggerOptions(CMainFrame& frame, CScopeDoc& doc);
