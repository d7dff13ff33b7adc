// Telling a Wayland session from the X server and the environment.
#include "wm/WaylandSession.h"

#include <cstdlib>
#include <strings.h>

namespace Rondure {

namespace WaylandSession {

const char *const warning =
    "warning: this is a Wayland session; XWayland gives X11 programs no global keys or "
    "buttons, so the triggers work only while an X11 window has the focus";

bool detected(const char *waylandDisplay, const char *vendor, bool xwaylandExtension) {
    if (waylandDisplay && *waylandDisplay)
        return true;
    if (xwaylandExtension)
        return true;
    if (!vendor)
        return false;
    // Case apart: the vendor string is free text.
    for (const char *at = vendor; *at; ++at)
        if (strncasecmp(at, "xwayland", 8) == 0)
            return true;
    return false;
}

bool detected(Display *display) {
    if (!display)
        return detected(getenv("WAYLAND_DISPLAY"), nullptr, false);
    int opcode, event, error;
    bool extension = XQueryExtension(display, "XWAYLAND", &opcode, &event, &error);
    return detected(getenv("WAYLAND_DISPLAY"), ServerVendor(display), extension);
}

}  // namespace WaylandSession

}  // namespace Rondure
