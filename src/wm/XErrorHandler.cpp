// Tolerant X error handler and the trap that lets a query learn of its errors.
#include "wm/XErrorHandler.h"

#include "wm/WindowManager.h"

#include <X11/Xproto.h>

#include <cstdio>

namespace Rondure {

namespace {

// Serial of the latest error per display. A daemon opens one display, so a
// handful of slots is plenty; serials only grow, so the latest one suffices.
struct LastError {
    Display *display;
    unsigned long serial;
};
LastError lastErrors[8];

void noteError(Display *display, unsigned long serial) {
    LastError *empty = nullptr;
    for (LastError &slot : lastErrors) {
        if (slot.display == display) {
            if (serial > slot.serial)
                slot.serial = serial;
            return;
        }
        if (!empty && !slot.display)
            empty = &slot;
    }
    if (empty)
        *empty = {display, serial};
}

// A later connection may get the address of a closed one: it must not
// inherit that one's errors, nor keep its slot taken.
int forgetErrors(Display *display, XExtCodes *) {
    for (LastError &slot : lastErrors)
        if (slot.display == display)
            slot = {nullptr, 0};
    return 0;
}

void watchClosing(Display *display) {
    for (const LastError &slot : lastErrors)
        if (slot.display == display)
            return;
    LastError *empty = nullptr;
    for (LastError &slot : lastErrors)
        if (!slot.display) {
            empty = &slot;
            break;
        }
    if (!empty)
        return;
    WindowManager::whenClosed(display, forgetErrors);
    *empty = {display, 0};
}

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

}  // namespace

void XErrorHandler::install() {
    XSetErrorHandler(handle);
}

bool XErrorHandler::isHarmless(const XErrorEvent &event) {
    if (event.error_code == BadWindow)
        return true;
    return (event.error_code == BadDrawable || event.error_code == BadMatch) &&
           isWindowRequest(event.request_code);
}

int XErrorHandler::handle(Display *display, XErrorEvent *event) {
    noteError(display, event->serial);
    if (isHarmless(*event))
        return 0;
    char text[256];
    XGetErrorText(display, event->error_code, text, sizeof(text));
    std::fprintf(stderr, "X error: %s (request %u.%u, resource 0x%lx)\n", text,
                 unsigned(event->request_code), unsigned(event->minor_code), event->resourceid);
    return 0;
}

XErrorHandler::Trap::Trap(Display *display_) : display(display_), firstSerial(NextRequest(display_)) {
    watchClosing(display);
}

bool XErrorHandler::Trap::caught() const {
    for (const LastError &slot : lastErrors)
        if (slot.display == display)
            return slot.serial >= firstSerial;
    return false;
}

}  // namespace Rondure
