#pragma once
// The signal source chosen in the program, kept in the profile for the next
// start. No entry (or one that names no port) means the automatic order.

#include "acquisition/port_access.h"

#include <QString>

class QSettings;

SourceRequest LoadSourceSetting(QSettings& profile);
void SaveSourceSetting(QSettings& profile, const SourceRequest& request);

// The simulated converter's signal chosen in the program, kept beside the
// source: its description; no entry (or "calibrator") is the calibrator.
QString LoadSignalSetting(QSettings& profile);
void SaveSignalSetting(QSettings& profile, const QString& signal);
