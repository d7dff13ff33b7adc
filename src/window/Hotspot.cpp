// One XQueryPointer, kept as plain fields.
#include "window/Hotspot.h"

namespace Rondure {

Hotspot::Hotspot(Display *display, Window window) {
    if (window == 0)
        window = DefaultRootWindow(display);
    XQueryPointer(display, window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
}

}  // namespace Rondure
