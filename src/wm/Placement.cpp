// Rectangle arithmetic for placing the menu window.
#include "wm/Placement.h"

#include <algorithm>

namespace Rondure {

namespace {

// One axis of the push: the window's start on [areaStart, areaStart + areaSize).
// The comparison is >= as it always was, so a window that ends exactly on
// the far edge is "moved" onto the same spot.
long long pushInside(long long start, long long size, long long areaStart, long long areaSize) {
    if (start < areaStart)
        return areaStart;
    if (start + size >= areaStart + areaSize)
        return areaStart + areaSize - size;
    return start;
}

}  // namespace

bool Rectangle::contains(int pointX, int pointY) const {
    return pointX >= x && pointY >= y && (long long)pointX < (long long)x + width &&
           (long long)pointY < (long long)y + height;
}

Rectangle intersection(const Rectangle &a, const Rectangle &b) {
    long long left = std::max(a.x, b.x);
    long long top = std::max(a.y, b.y);
    long long right = std::min((long long)a.x + a.width, (long long)b.x + b.width);
    long long bottom = std::min((long long)a.y + a.height, (long long)b.y + b.height);
    if (right <= left || bottom <= top)
        return Rectangle();
    return Rectangle{int(left), int(top), int(right - left), int(bottom - top)};
}

Rectangle placeMenu(int pointerX, int pointerY, int width, int height, int offsetX,
                    const Rectangle &area) {
    long long x = (long long)pointerX - width / 2 - offsetX;
    long long y = (long long)pointerY - height / 2;
    x = pushInside(x, width, area.x, area.width);
    y = pushInside(y, height, area.y, area.height);
    return Rectangle{int(x), int(y), width, height};
}

}  // namespace Rondure
