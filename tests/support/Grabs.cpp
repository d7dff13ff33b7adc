// Checked grabs of the test's own, and lock keys, through XCB and XTest.
#include "Grabs.h"

#include "Input.h"
#include "Wait.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <stdexcept>

namespace RondureTest {

namespace {

// Takes and releases passive key and button grabs on the root window, probes whether a grab could
// be taken, and reads or toggles lock modifiers. Grab requests go out as checked XCB requests on
// the Xlib display's own connection, so a refusal comes back as a number. The free probes are
// built from a grab followed by its release. Key names become key codes here first, and a name
// without one throws.
KeyCode code(Display *display, const std::string &key) {
    KeySym sym = XStringToKeysym(key.c_str());
    KeyCode c = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (!c)
        throw std::runtime_error("no key code for " + key);
    return c;
}

// Blocks until the server has dealt with the request. XCB hands over ownership of the error, hence
// the free, which also accepts the null of a granted request.
int answer(Display *display, xcb_void_cookie_t cookie) {
    xcb_generic_error_t *error = xcb_request_check(XGetXCBConnection(display), cookie);
    int result = error ? error->error_code : 0;
    free(error);
    return result;
}

}  // namespace

int grabKey(Display *display, const std::string &key, unsigned int modifiers) {
    return answer(display, xcb_grab_key_checked(XGetXCBConnection(display), 1,
                                                DefaultRootWindow(display), uint16_t(modifiers),
                                                code(display, key), XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC));
}

int grabButton(Display *display, unsigned int button, unsigned int modifiers) {
    return answer(display,
                  xcb_grab_button_checked(XGetXCBConnection(display), 1, DefaultRootWindow(display),
                                          XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                          uint8_t(button), uint16_t(modifiers)));
}

void ungrabKey(Display *display, const std::string &key, unsigned int modifiers) {
    XUngrabKey(display, code(display, key), modifiers, DefaultRootWindow(display));
    XSync(display, False);
}

void ungrabButton(Display *display, unsigned int button, unsigned int modifiers) {
    XUngrabButton(display, button, modifiers, DefaultRootWindow(display));
    XSync(display, False);
}

// Probe from a connection that does not hold this grab itself: the server lets a client repeat its
// own grab, and the ungrab would then drop it.
bool keyGrabFree(Display *display, const std::string &key, unsigned int modifiers) {
    if (grabKey(display, key, modifiers) != 0)
        return false;
    ungrabKey(display, key, modifiers);
    return true;
}

bool buttonGrabFree(Display *display, unsigned int button, unsigned int modifiers) {
    if (grabButton(display, button, modifiers) != 0)
        return false;
    ungrabButton(display, button, modifiers);
    return true;
}

bool pointerGrabFree(Display *display) {
    const Window root = DefaultRootWindow(display);
    const bool free =
        XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None,
                     CurrentTime) == GrabSuccess;
    if (free)
        XUngrabPointer(display, CurrentTime);
    // XUngrabPointer is only queued, so the sync makes the server release the pointer before the
    // caller goes on.
    XSync(display, False);
    return free;
}

unsigned int modifierState(Display *display) {
    Window root, child;
    int rootX, rootY, x, y;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y,
                  &mask);
    return mask;
}

void setLock(Display *display, const std::string &key, unsigned int mask, bool on) {
    // A lock key toggles, so typing it when the state already matches would turn the lock the
    // wrong way. With Caps_Lock and LockMask (2), a state of 2 and `on` true sends nothing.
    if (bool(modifierState(display) & mask) == on)
        return;
    typeKey(display, key);
    if (!waitFor([&] { return bool(modifierState(display) & mask) == on; }))
        throw std::runtime_error(key + " did not turn " + (on ? "on" : "off"));
}

}  // namespace RondureTest
