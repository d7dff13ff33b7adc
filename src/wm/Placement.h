// Where the menu window goes: rectangle arithmetic without any X call.
#pragma once

namespace Rondure {

// A rectangle of root-window pixels; empty when width or height is not positive.
struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(int pointX, int pointY) const;
    bool operator==(const Rectangle &other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    bool operator!=(const Rectangle &other) const { return !(*this == other); }
};

// The part that lies in both; {0, 0, 0, 0} when they do not overlap.
Rectangle intersection(const Rectangle &a, const Rectangle &b);

// The menu window of width x height centred on the pointer, offsetX further
// left (the ring opened by a key sits left of the pointer), then pushed
// inside `area`. A window larger than the area keeps its left or top edge
// on the area's when the centred window starts before it, else its right
// or bottom edge on the area's.
Rectangle placeMenu(int pointerX, int pointerY, int width, int height, int offsetX,
                    const Rectangle &area);

}  // namespace Rondure
