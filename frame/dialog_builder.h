#pragma once
// Places the controls of a dialog template on a widget. Positions and sizes are
// in dialog units, converted with the dialog font's metrics as the original
// window system does: x * average character width / 4, y * character height / 8.

#include "resources/dialog_templates.h"

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QRect>

class QWidget;

struct DialogUnitBase {
    int charWidth;  // average width of the Latin letters, rounded
    int charHeight; // height of the font's character cell
};

// The template's font. "MS Sans Serif" maps to Liberation Sans (Arial's
// metrics) one pixel smaller than the point size asks for, which gives text
// the widths the templates were laid out for.
QFont DialogFont(const res::DialogTemplate& dialog);
DialogUnitBase MeasureDialogUnits(const QFont& font);
// The units a template is laid out in: for "MS Sans Serif" 8 the metrics that
// face has at 96 dots per inch (6 x 13), otherwise those of DialogFont.
DialogUnitBase DialogUnits(const res::DialogTemplate& dialog);
QRect DialogUnitsToPixels(const DialogUnitBase& base, int x, int y, int cx, int cy);
QSize DialogSizeInPixels(const res::DialogTemplate& dialog);

// For texts the program writes at run time (read-outs), which no template
// sizes: where one does not fit its box, the control's font is made smaller
// (down to a readable minimum) instead of cutting the text.
void FitTextToBox(QWidget* control, const QString& text);

// Creates every control of the template as a child of parent; with toolTips,
// each control whose id has a string gets the tip part of it. Answers the
// controls that have an id.
QHash<int, QWidget*> BuildDialogControls(QWidget* parent, const res::DialogTemplate& dialog,
                                         bool toolTips = false);

// A dialog box of the template: its caption, a modal frame with caption and
// system menu (a window manager offers closing and moving, no minimise and no
// maximise), its controls and its fixed size. Answers the controls that have
// an id.
QHash<int, QWidget*> BuildModalFrameDialog(QDialog& box, const res::DialogTemplate& dialog);

// A line of text below the template's controls, the box one line taller for
// it (nothing for an empty text): something the template has no place for,
// said inside the box, never in its caption. The label is "noticeLine".
void AddNoticeLine(QDialog& box, const QString& text);
