// X error handling for a long-running client: windows of other clients may
// vanish at any moment, and that must not end the process.
#pragma once

#include <X11/Xlib.h>

namespace Rondure {

// The process-wide Xlib error handler. Errors that a vanished window explains
// (BadWindow; BadDrawable and BadMatch of requests about windows) are passed
// over silently; any other error is printed on standard error with its request
// code. No error ends the process. Every error is noted with its display and
// serial, so a Trap can tell whether its requests drew one.
class XErrorHandler {
public:
    // Installs the handler for every display of the process (Xlib keeps one).
    static void install();
    // True for the errors that a window which went away explains.
    static bool isHarmless(const XErrorEvent &event);

    // Marks the next request on a display; caught() tells whether an error
    // came back for any request sent since. Queries with a reply (property
    // reads, attributes, class hints) have their errors in by the time they
    // return; for requests without a reply call XSync before caught().
    // Meaningful only while the XErrorHandler is installed.
    class Trap {
    public:
        explicit Trap(Display *display);
        virtual ~Trap() {}
        bool caught() const;

    private:
        Display *display;
        unsigned long firstSerial;
    };

private:
    static int handle(Display *display, XErrorEvent *event);
};

}  // namespace Rondure
