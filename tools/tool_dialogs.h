#pragma once
// The real port test and converter test dialogs, for the main frame's Tools
// commands.

#include "frame/tool_dialogs.h"

#include <memory>

std::shared_ptr<HardwareToolDialogs> CreateToolDialogs();
