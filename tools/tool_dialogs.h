#pragma once
// The real port test and converter test dialogs, for the main frame's Tools
// commands.

#include "acquisition/port_access.h"
#include "frame/tool_dialogs.h"

#include <QString>
#include <memory>

std::shared_ptr<HardwareToolDialogs> CreateToolDialogs();

// The line a tool shows inside its dialog, below the template's controls,
// on the simulated converter: no port is connected, so its readings (a
// steady calibrator code) are not taken for the hardware's. Empty on a real
// port. The caption stays the template's.
QString ToolNotice(const PortAccessReport& live);
