#include "display/line_cursor.h"

#include <QPixmap>

namespace {

constexpr int kSize = 32;
constexpr int kHotX = 8;
constexpr int kHotY = 6;

// The black strokes; the outline is every other pixel touching one of them.
constexpr const char* kStrokes[] = {
    "                 ", //
    "        #        ", // arrow up
    "       ###       ", //
    "      #####      ", //
    "        #        ", //
    "  #############  ", // upper bar
    "                 ", // the hot spot's row: the line sits here
    "  #############  ", // lower bar
    "        #        ", //
    "      #####      ", // arrow down
    "       ###       ", //
    "        #        ", //
};

bool IsStroke(int x, int y) {
    constexpr int rows = sizeof(kStrokes) / sizeof(kStrokes[0]);
    if (y < 0 || y >= rows || x < 0)
        return false;
    const char* row = kStrokes[y];
    for (int i = 0; i <= x; ++i)
        if (row[i] == '\0')
            return false;
    return row[x] == '#';
}

bool TouchesStroke(int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (IsStroke(x + dx, y + dy))
                return true;
    return false;
}

} // namespace

QImage LineCursorImage() {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (IsStroke(x, y))
                image.setPixel(x, y, qRgb(0, 0, 0));
            else if (TouchesStroke(x, y))
                image.setPixel(x, y, qRgb(255, 255, 255));
        }
    return image;
}

QCursor LineCursor() {
    // Black, white and transparent only: the two-colour pointer as a pixmap.
    return QCursor(QPixmap::fromImage(LineCursorImage()), kHotX, kHotY);
}
