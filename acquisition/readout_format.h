#pragma once
// The one way a number becomes text on screen, on paper and in the control
// bar. Every "%.Nf" read-out goes through here, so a value exactly half-way
// between two read-outs (0.625 at two decimals) reads the same everywhere: the
// C library's printf rounding of the exact binary value.

#include <string>

// format holds exactly one floating-point conversion ("%.2f mV/pixel").
std::string FormatReadout(const char* format, double value);
