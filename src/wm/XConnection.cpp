// Atoms interned once per connection, and the tolerant X error handler.
#include "wm/XConnection.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#include <X11/Xproto.h>
// For XESetCloseDisplay, the hook that tells when a connection closes; last,
// as it defines min and max.
#include <X11/Xlibint.h>

namespace Rondure {

namespace WindowManager {

namespace {

// Atoms belong to a server; a process that talks to two (tests do) must not
// hand one server's atoms to the other, nor to a later connection that
// happens to get the address of a closed one.
std::map<Display *, std::map<std::string, Atom>> atomCaches;

int forgetAtoms(Display *display, XExtCodes *) {
    atomCaches.erase(display);
    return 0;
}

}  // namespace

void whenClosed(Display *display, int (*hook)(Display *, XExtCodes *)) {
    if (XExtCodes *codes = XAddExtension(display))
        XESetCloseDisplay(display, codes->extension, hook);
}

Atom getAtom(Display *display, const char *name) {
    auto known = atomCaches.find(display);
    if (known == atomCaches.end()) {
        whenClosed(display, forgetAtoms);
        known = atomCaches.emplace(display, std::map<std::string, Atom>()).first;
    }
    auto &cache = known->second;
    auto found = cache.find(name);
    if (found != cache.end())
        return found->second;
    Atom atom = XInternAtom(display, name, False);
    cache.emplace(name, atom);
    return atom;
}

}  // namespace WindowManager

namespace {

bool isWindowRequest(unsigned char code) {
    switch (code) {
    case X_ChangeWindowAttributes:
    case X_GetWindowAttributes:
    case X_MapWindow:
    case X_UnmapWindow:
    case X_ConfigureWindow:
    case X_GetGeometry:
    case X_QueryTree:
    case X_ChangeProperty:
    case X_DeleteProperty:
    case X_GetProperty:
    case X_SendEvent:
    case X_TranslateCoords:
    case X_SetInputFocus:
    case X_CopyArea:
    case X_GetImage:
        return true;
    default:
        return false;
    }
}

bool strict = false;

}  // namespace

void XErrorHandler::install() {
    const char *value = std::getenv(strictVariable);
    strict = value && *value;
    XSetErrorHandler(handle);
}

bool XErrorHandler::isHarmless(const XErrorEvent &event) {
    if (event.error_code == BadWindow)
        return true;
    return (event.error_code == BadDrawable || event.error_code == BadMatch) &&
           isWindowRequest(event.request_code);
}

int XErrorHandler::handle(Display *display, XErrorEvent *event) {
    if (isHarmless(*event))
        return 0;
    char text[256];
    XGetErrorText(display, event->error_code, text, sizeof(text));
    std::fprintf(stderr, "X error: %s (request %u.%u, resource 0x%lx)\n", text,
                 unsigned(event->request_code), unsigned(event->minor_code), event->resourceid);
    if (strict) {
        std::fprintf(stderr, "%s\n", strictMessage);
        // Nothing may unwind or flush over the connection from inside Xlib.
        std::fflush(stderr);
        _exit(strictExitStatus);
    }
    return 0;
}

}  // namespace Rondure
