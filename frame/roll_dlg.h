#pragma once
// The Roll dialog: the sample rate (1 per second up to the converter's
// limit, one conversion per measured sample period), "Record to file" with
// the file's name, and an optional duration.

#include "frame/roll_control.h"
#include "frame/roll_plan.h"

#include <optional>

class QWidget;

// Modal; nullopt when cancelled.
std::optional<RollRequest> RunRollDialog(QWidget* parent, uint32_t maximumRate,
                                         const RollRequest& previous);
