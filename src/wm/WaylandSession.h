// Whether the X server is XWayland in a Wayland session, where no X11 client
// gets keys or buttons while a Wayland window has the focus.
#pragma once

#include <X11/Xlib.h>

namespace Rondure {

namespace WaylandSession {

// What the daemon and rondure -c print once in such a session.
extern const char *const warning;

// WAYLAND_DISPLAY set and not empty, or a server that names itself XWayland
// in its vendor string or offers the XWAYLAND extension (with a null
// display, the variable alone).
bool detected(Display *display);
// The same rule on what those sources gave (null for an unset variable).
bool detected(const char *waylandDisplay, const char *vendor, bool xwaylandExtension);

}  // namespace WaylandSession

}  // namespace Rondure
