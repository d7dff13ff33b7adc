// XTest input for end-to-end tests.
#include "Input.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <stdexcept>

namespace RondureTest {

namespace {

// Sends fake key, button and pointer events through XTest and can wait for the server's clock to
// advance. Keys are given by name and turned into key codes first; an unknown name throws. The
// senders end with XSync, so the server has processed the events on return, though other clients
// may not have reacted yet. The CurrentTime they pass is zero, which XTest takes as no delay.
KeyCode code(Display *display, const std::string &key) {
    KeySym sym = XStringToKeysym(key.c_str());
    KeyCode c = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (!c)
        throw std::runtime_error("no key code for " + key);
    return c;
}

// The server's time in milliseconds, read from a property change.
Time serverTime(Display *display, Window window) {
    Atom name = XInternAtom(display, "RONDURE_TEST_CLOCK", False);
    // Even a change that writes no items makes the server send a PropertyNotify carrying its time.
    // The window must have PropertyChangeMask selected, or the wait below never ends.
    XChangeProperty(display, window, name, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

}  // namespace

void letTheClockTick(Display *display) {
    // A window of its own keeps property changes made elsewhere out of the readings.
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    Time start = serverTime(display, window);
    // Each pass is a round trip to the server, and the loop ends at the first stamp that differs
    // from the start.
    while (serverTime(display, window) == start) {
    }
    XDestroyWindow(display, window);
}

void movePointer(Display *display, int x, int y) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

void pressButton(Display *display, unsigned int button) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XSync(display, False);
}

void releaseButton(Display *display, unsigned int button) {
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

void clickButton(Display *display, unsigned int button) {
    pressButton(display, button);
    releaseButton(display, button);
}

void pressKey(Display *display, const std::string &key) {
    XTestFakeKeyEvent(display, code(display, key), True, CurrentTime);
    XSync(display, False);
}

void releaseKey(Display *display, const std::string &key) {
    XTestFakeKeyEvent(display, code(display, key), False, CurrentTime);
    XSync(display, False);
}

// With Control_L and Shift_L as modifiers and key t, the order is Control_L, Shift_L, t down, then
// t, Shift_L, Control_L up. Without `release` the key and its modifiers stay held until the caller
// releases each one.
void typeKey(Display *display, const std::string &key, const std::vector<std::string> &modifiers,
             bool release) {
    for (const auto &m : modifiers)
        XTestFakeKeyEvent(display, code(display, m), True, CurrentTime);
    XTestFakeKeyEvent(display, code(display, key), True, CurrentTime);
    if (release) {
        XTestFakeKeyEvent(display, code(display, key), False, CurrentTime);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            XTestFakeKeyEvent(display, code(display, *it), False, CurrentTime);
    }
    XSync(display, False);
}

}  // namespace RondureTest
