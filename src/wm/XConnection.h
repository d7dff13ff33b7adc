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
// code. No error ends the process, unless the environment variable
// RONDURE_STRICT_X_ERRORS is set (not empty) when the handler is installed:
// then any other error is printed, followed by strictMessage, and ends the
// process at once with strictExitStatus. The test suite runs with it set, so
// an unexpected X error of the daemon fails the test that caused it.
class XErrorHandler {
public:
    static constexpr const char *strictVariable = "RONDURE_STRICT_X_ERRORS";
    static constexpr const char *strictMessage =
        "unexpected X error: ending, as RONDURE_STRICT_X_ERRORS is set";
    static constexpr int strictExitStatus = 70;

    // Installs the handler for every display of the process (Xlib keeps one),
    // strict or not as strictVariable says now.
    static void install();
    // True for the errors that a window which went away explains.
    static bool isHarmless(const XErrorEvent &event);

private:
    static int handle(Display *display, XErrorEvent *event);
};

}  // namespace Rondure
