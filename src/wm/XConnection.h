// What the process keeps per X connection: the atom cache, the hook that
// forgets it when the connection closes, and the error handler of a
// long-running client.
#pragma once

#include <X11/Xlib.h>

namespace Rondure {

namespace WindowManager {

// Cached: each name is interned once per connection.
Atom getAtom(Display *display, const char *name);

// Has `hook` called when `display` is closed, for state kept per connection:
// a later connection may get the same address.
void whenClosed(Display *display, int (*hook)(Display *, XExtCodes *));

}  // namespace WindowManager

// The process-wide Xlib error handler. Errors that a vanished window explains
// (BadWindow; BadDrawable and BadMatch of requests about windows) are passed
// over silently; any other error is printed on standard error with its request
// code. No error ends the process.
class XErrorHandler {
public:
    // Installs the handler for every display of the process (Xlib keeps one).
    static void install();
    // True for the errors that a window which went away explains.
    static bool isHarmless(const XErrorEvent &event);

private:
    static int handle(Display *display, XErrorEvent *event);
};

}  // namespace Rondure
