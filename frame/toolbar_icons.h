#pragma once
// The toolbar's button pictures, 16 x 15 pixels, drawn for this program.

#include <QIcon>

// The picture of a toolbar command; a null icon for an id without one.
QIcon ToolbarIcon(int commandId);

// The program's icon (resource 128): a trace on a screen.
QIcon ApplicationIcon();
