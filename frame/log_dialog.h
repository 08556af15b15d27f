#pragma once
// Tools > "Log measurements...": the file, the interval, which measurements
// and which statistics of each interval besides the mean.

#include "frame/measurement_log_control.h"

#include <optional>

class QWidget;

// Modal; nullopt when cancelled. previous fills the fields.
std::optional<MeasurementLogRequest> RunLogDialog(QWidget* parent,
                                                  const MeasurementLogRequest& previous);
