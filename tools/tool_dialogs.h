#pragma once
// The real port test and converter test dialogs, for the main frame's Tools
// commands.

#include "acquisition/port_access.h"
#include "frame/tool_dialogs.h"

#include <QString>
#include <memory>

std::shared_ptr<HardwareToolDialogs> CreateToolDialogs();

// A tool's caption with the live source: on the simulated converter it says
// that no port is connected, so its readings (a steady calibrator code) are
// not taken for the hardware's.
QString ToolCaption(const QString& caption, const PortAccessReport& live);
