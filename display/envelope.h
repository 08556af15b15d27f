#pragma once
// Peak detect's picture: each stored sample's lowest and highest code as one
// vertical stroke at the sample's x, so a glitch shorter than a sample still
// shows at any time base.

#include "display/trace.h"

#include <cstdint>
#include <span>

class CDC;

// pairs: low, high, low, high... (two per sample); draws samples start ..
// end - 1 that lie within the surface's clip box, in the current pen.
void DrawEnvelope(CDC& dc, std::span<const float> pairs, uint32_t start, uint32_t end,
                  const TraceGeometry& geometry);
