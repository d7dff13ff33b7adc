// A thin frame of one colour around a window on the screen, above every other window.
#pragma once

#include "window/TransparentWindow.h"
#include "wm/Placement.h"

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Rondure {

// Four thin override-redirect windows of the daemon's own, one per side:
// the window manager never sees them, so the stacking order of its clients
// and the focus stay as they are; they select no input.
class WindowOutline {
public:
    // `argb` is the colour, `edge` that of a line along both borders of each
    // side, so that the frame shows on light and dark windows alike (sides
    // thinner than 3 pixels have none); alpha is not used. `thickness` is
    // the width of each side in pixels. Makes the windows; asks the server
    // for the two colours (one round trip each).
    WindowOutline(Display *display, uint32_t argb, uint32_t edge, int thickness);
    ~WindowOutline();
    WindowOutline(const WindowOutline &) = delete;
    WindowOutline &operator=(const WindowOutline &) = delete;

    // Shows the frame with its outer edge on `area`, stacked right below
    // `above` (the menu window, which stays on top of it). Sends nothing
    // when it already shows there; nothing waits for a reply.
    void show(const Rectangle &area, Window above);
    void hide();
    bool shown() const { return visible; }
    const Rectangle &area() const { return current; }
    // What the shown frame puts on the screen, in rectangles of one pixel
    // value each; none while hidden.
    std::vector<TransparentWindow::Paint> paints() const;
    // The four sides, for tests.
    const std::array<Window, 4> &sides() const { return windows; }

private:
    Display *display;
    int thickness;
    unsigned long colour = 0;
    unsigned long border = 0;
    std::array<Window, 4> windows{};
    // One row and one column of a side, which the sides repeat.
    Pixmap across = 0;
    Pixmap along = 0;
    std::array<bool, 4> mapped{};
    bool visible = false;
    Rectangle current;
};

}  // namespace Rondure
