#pragma once
// Pointer 135, shown while the pointer rests on a line or drags it: two short
// horizontal bars with an arrow up above and an arrow down below, black with
// a white outline, 32 x 32, hot spot (8, 6) between the bars.

#include <QCursor>
#include <QImage>

inline constexpr int kLineCursorId = 135;

// The pointer's picture: black, white and transparent pixels.
QImage LineCursorImage();
QCursor LineCursor();
