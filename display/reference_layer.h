#pragma once
// The reference trace drawn under the live one: in its own colour, at the
// scales of what is on view (its first sample at the trace's first sample,
// its times and volts converted to the view's pixels), in the view's logical
// coordinates, so that it moves with the view.

#include "acquisition/reference_trace.h"
#include "display/trace.h"

#include <QColor>

class CDC;

// The reference's colour: apart from the trace's black and the annotations.
QColor ReferenceColour();

struct ReferenceScale {
    TraceGeometry geometry;            // the trace's height, time base and Y base
    double samplePeriodUs = 1.0;       // of what is on view
    double voltsPerCode = 5.0 / 256.0; // of what is on view
};

// x of reference sample i, y of a voltage.
double ReferenceX(std::size_t i, const ReferenceTrace& reference, const ReferenceScale& scale);
int ReferenceY(float volts, const ReferenceScale& scale);

// Draws the reference in its colour over the clip box's columns: sample to
// sample where a sample takes a pixel or more, otherwise each column as the
// stroke from its lowest to its highest sample, joined to the next.
void DrawReference(CDC& dc, const ReferenceTrace& reference, const ReferenceScale& scale);
