// One XQueryPointer, kept as plain fields.
#include "window/Hotspot.h"

namespace Rondure {

Hotspot::Hotspot(Display *display, Window window) {
    if (window == 0)
        window = DefaultRootWindow(display);
    XQueryPointer(display, window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
}

bool Hotspot::ofEvent(const XEvent &event, Hotspot &reading) {
    // Key and button events lay these fields out alike, but each is read
    // through its own member.
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        reading.root = event.xkey.root;
        reading.child = event.xkey.subwindow;
        reading.rootX = event.xkey.x_root;
        reading.rootY = event.xkey.y_root;
        reading.windowX = event.xkey.x;
        reading.windowY = event.xkey.y;
        reading.mask = event.xkey.state;
        return true;
    case ButtonPress:
    case ButtonRelease:
        reading.root = event.xbutton.root;
        reading.child = event.xbutton.subwindow;
        reading.rootX = event.xbutton.x_root;
        reading.rootY = event.xbutton.y_root;
        reading.windowX = event.xbutton.x;
        reading.windowY = event.xbutton.y;
        reading.mask = event.xbutton.state;
        return true;
    default:
        return false;
    }
}

}  // namespace Rondure
