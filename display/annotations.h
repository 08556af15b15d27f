#pragma once
// The annotation layer: cursor lines, zero line, trigger marker, their labels,
// the demo notice and the measurement box. The texts and rectangles come from
// plain functions; the Draw functions put them on a surface.

#include "display/geometry.h"

#include <QColor>
#include <QString>
#include <cstdint>

class CDC;
class CPen;

// Volts of the zero line, recomputed at every paint before any label is made.
extern float g_fZeroVolts;

// The record's values the annotations read, loaded once per paint.
struct AnnotationSettings {
    int32_t cursor1 = 409;
    int32_t cursor2 = 82;
    int32_t cursor3 = 0;
    int32_t triggerLevel = 26;
    int32_t triggerMode = 1;
    int32_t demoMode = 1;
    float inputCorrection = 1.0f;
    float yCorrection = 1.0f;
    float samplePeriod = 1.0f; // microseconds per sample
    float timeBase = 1.0f;     // pixels per sample
};

struct ClientArea {
    int width = 0;
    int height = 0;
};

// Volts of a height in pixels above the baseline.
double HeightVolts(int32_t height, float inputCorrection, float yCorrection);
// y of a line at a height above the baseline.
int HeightToY(int32_t height, int clientHeight);
// From the top of the view down to the line of that height.
CRect LabelRect(const ClientArea& client, int32_t height);

QString Cursor1LabelText(double volts);
QString Cursor2LabelText(double volts);
QString ZeroLabelText(double volts);
QString TriggerLabelText(double volts);
extern const char* const kDemoNoticeText;

inline QColor DemoNoticeColor() {
    return QColor(255, 130, 130);
}
inline QColor CursorLabelColor() {
    return QColor(50, 150, 255);
}
inline QColor ZeroLabelColor() {
    return QColor(255, 80, 255);
}
inline QColor TriggerLabelColor() {
    return QColor(255, 120, 70);
}
inline QColor BoxTextColor() {
    return QColor(80, 160, 110);
}

// What the measurement box says and where.
struct BoxReadout {
    QString text; // time, three blanks, frequency
    CRect textRect;
    unsigned textFormat = 0;
    QString voltsText;
    CRect voltsRect;
    unsigned voltsFormat = 0;
};

// The frequency text of a box of zero time.
extern const char* const kNoFrequencyText;

QString BoxTimeText(float microseconds);
QString BoxFrequencyText(float microseconds);
BoxReadout ComputeBoxReadout(CPoint start, CPoint end, const AnnotationSettings& s);

// Pipeline steps, each on the surface's current state.
// Lines: sets g_fZeroVolts; leaves the zero pen selected and returns the pen the
// cursor pen displaced.
CPen* DrawAnnotationLines(CDC& dc, const AnnotationSettings& s, const ClientArea& client,
                          uint32_t scrollWidth, CPen& cursorPen, CPen& zeroPen);
void DrawDemoNotice(CDC& dc, const ClientArea& client);
void DrawLineLabels(CDC& dc, const AnnotationSettings& s, const ClientArea& client);
void DrawTriggerMarker(CDC& dc, const AnnotationSettings& s, const ClientArea& client,
                       CPen& triggerPen);
void DrawMeasurementBox(CDC& dc, CPoint start, CPoint end, const AnnotationSettings& s,
                        CPen& boxPen);
