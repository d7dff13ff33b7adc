// The outline's four sides: made once, moved, restacked and mapped as the selection goes.
#include "window/WindowOutline.h"

#include <algorithm>

namespace Rondure {

namespace {

// Each 8-bit channel is multiplied by 0x101 to fill the 16 bits an XColor channel has: 0x80
// becomes 0x8080 and 0xff becomes 0xffff, so full intensity stays full.
unsigned long pixelOf(Display *display, uint32_t argb) {
    const int screen = DefaultScreen(display);
    XColor colour{};
    colour.red = uint16_t(((argb >> 16) & 0xff) * 0x101);
    colour.green = uint16_t(((argb >> 8) & 0xff) * 0x101);
    colour.blue = uint16_t((argb & 0xff) * 0x101);
    // The call waits for the server. Where it grants no cell the frame turns white instead of
    // failing.
    if (XAllocColor(display, DefaultColormap(display, screen), &colour))
        return colour.pixel;
    return WhitePixel(display, screen);
}

}  // namespace

WindowOutline::WindowOutline(Display *display_, uint32_t argb, uint32_t edge, int thickness_)
    : display(display_), thickness(std::max(1, thickness_)) {
    const Window root = DefaultRootWindow(display);
    const unsigned depth = unsigned(DefaultDepth(display, DefaultScreen(display)));
    colour = pixelOf(display, argb);
    // A side of one or two pixels would be all edge with no room for the colour, so there the
    // border takes the colour and the second request is not made.
    border = thickness >= 3 ? pixelOf(display, edge) : colour;
    const unsigned t = unsigned(thickness);
    // Top and bottom repeat a column of `t` pixels, left and right a row.
    across = XCreatePixmap(display, root, 1, t, depth);
    along = XCreatePixmap(display, root, t, 1, depth);
    GC gc = XCreateGC(display, across, 0, nullptr);
    XSetForeground(display, gc, colour);
    XFillRectangle(display, across, gc, 0, 0, 1, t);
    XFillRectangle(display, along, gc, 0, 0, t, 1);
    XSetForeground(display, gc, border);
    // The first and last pixel of each tile become the edge lines; at thickness 1 both are the
    // same pixel.
    for (int at : {0, thickness - 1}) {
        XDrawPoint(display, across, gc, 0, at);
        XDrawPoint(display, along, gc, at, 0);
    }
    XFreeGC(display, gc);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // X refuses a window of size zero, so the sides start at 1 by 1 and stay unmapped until show()
    // has placed them. The tiles are their backgrounds, which the server paints itself, so no
    // expose event needs an answer.
    for (size_t i = 0; i < windows.size(); ++i) {
        // Indices 0 and 1 are top and bottom, 2 and 3 left and right; the array in show() has to
        // keep this order.
        attributes.background_pixmap = i < 2 ? across : along;
        windows[i] = XCreateWindow(display, root, 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixmap, &attributes);
    }
}

WindowOutline::~WindowOutline() {
    for (Window side : windows)
        if (side)
            XDestroyWindow(display, side);
    XFreePixmap(display, across);
    XFreePixmap(display, along);
}

// Moves first, then restacks, then maps, so that a side never appears at its old place or height.
// `above` must be a child of the root window like the sides, as only siblings can be restacked
// together.
void WindowOutline::show(const Rectangle &area, Window above) {
    if (area.empty()) {
        hide();
        return;
    }
    if (visible && area == current)
        return;
    // An area smaller than the thickness gets thinner sides. At thickness 5 an area 10 wide and 3
    // high gives t = 3 and a middle of -3, so left and right have no height and are unmapped.
    const int t = std::min({thickness, area.width, area.height});
    // Top and bottom run the whole width, left and right between them.
    const int middle = area.height - 2 * t;
    const Rectangle sides[4] = {
        {area.x, area.y, area.width, t},
        {area.x, area.y + area.height - t, area.width, t},
        {area.x, area.y + t, t, middle},
        {area.x + area.width - t, area.y + t, t, middle},
    };
    for (size_t i = 0; i < 4; ++i)
        if (!sides[i].empty())
            XMoveResizeWindow(display, windows[i], sides[i].x, sides[i].y,
                              unsigned(sides[i].width), unsigned(sides[i].height));
    // Right below the menu, above everything else.
    Window order[5] = {above, windows[0], windows[1], windows[2], windows[3]};
    // The first window of the list stays where it is and each later one goes right below its
    // predecessor.
    XRestackWindows(display, order, 5);
    for (size_t i = 0; i < 4; ++i) {
        const bool wanted = !sides[i].empty();
        if (wanted && !mapped[i])
            XMapWindow(display, windows[i]);
        else if (!wanted && mapped[i])
            XUnmapWindow(display, windows[i]);
        // Remembered so that the next call sends map and unmap requests only for sides that
        // change.
        mapped[i] = wanted;
    }
    current = area;
    visible = true;
}

std::vector<TransparentWindow::Paint> WindowOutline::paints() const {
    std::vector<TransparentWindow::Paint> result;
    if (!visible)
        return result;
    const Rectangle &a = current;
    const int t = std::min({thickness, a.width, a.height});
    // One-pixel rings from the outside in, as the sides' tiles have them:
    // the edge, the colour, the inner edge.
    for (int inset = 0; inset < t; ++inset) {
        // At thickness 4 an area of 100 by 50 gives rings of 100x50, 98x48, 96x46 and 94x44, the
        // first and last in the border's pixel. A small area can run out of rings before t is
        // reached.
        const Rectangle r{a.x + inset, a.y + inset, a.width - 2 * inset, a.height - 2 * inset};
        if (r.empty())
            break;
        const unsigned long pixel = inset == 0 || inset == thickness - 1 ? border : colour;
        result.push_back({{r.x, r.y, r.width, 1}, pixel});
        result.push_back({{r.x, r.y + r.height - 1, r.width, 1}, pixel});
        result.push_back({{r.x, r.y, 1, r.height}, pixel});
        result.push_back({{r.x + r.width - 1, r.y, 1, r.height}, pixel});
    }
    return result;
}

void WindowOutline::hide() {
    if (!visible)
        return;
    for (size_t i = 0; i < 4; ++i) {
        if (mapped[i])
            XUnmapWindow(display, windows[i]);
        mapped[i] = false;
    }
    // `current` keeps its value, so showing the same area again depends on this flag to get past
    // the early return in show().
    visible = false;
}

}  // namespace Rondure
