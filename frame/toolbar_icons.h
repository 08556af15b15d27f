#pragma once
// The toolbar's button pictures, 16 x 15 pixels, drawn for this program.

#include <QIcon>

// The picture of a toolbar command; a null icon for an id without one.
QIcon ToolbarIcon(int commandId);
