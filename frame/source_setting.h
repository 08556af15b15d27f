#pragma once
// The signal source chosen in the program, kept in the profile for the next
// start. No entry (or one that names no port) means the automatic order.

#include "acquisition/port_access.h"

class QSettings;

SourceRequest LoadSourceSetting(QSettings& profile);
void SaveSourceSetting(QSettings& profile, const SourceRequest& request);
