// Where the pointer is: one pointer query relative to a window.
#pragma once

#include <X11/Xlib.h>

namespace Rondure {

class Hotspot {
public:
    // Queries the pointer relative to `window`; 0 means the default root.
    // The query's result is not examined: off this screen the fields hold
    // whatever the server reported.
    Hotspot(Display *display, Window window);
    // A reading made otherwise (the fields of a pointer event).
    Hotspot() = default;
    // The reading that a key or button event carries, as a query relative
    // to the event's window would give it at the event's time: for a grab
    // on the root, the child below the pointer. False, with `reading`
    // untouched, for other events.
    static bool ofEvent(const XEvent &event, Hotspot &reading);
    virtual ~Hotspot() {}

    Window root = 0;
    // The child of the queried window that holds the pointer, or 0.
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
};

}  // namespace Rondure
