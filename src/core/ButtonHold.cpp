// Timing a button-hold trigger's press, and playing a short click back through XTest.
#include "core/ButtonHold.h"

#include "config/Settings.h"

#include <X11/extensions/XTest.h>

#include <cstdio>

namespace Rondure {

namespace {

bool fits(const Trigger &trigger, unsigned int modifiers) {
    return trigger.modifierMask == AnyModifier || (trigger.modifierMask & modifiers) != 0;
}

}  // namespace

ButtonHold::ButtonHold(Display *display_) : display(display_) {
    int event, error, major, minor;
    replayable = XTestQueryExtension(display, &event, &error, &major, &minor);
}

bool ButtonHold::start(const XEvent &event, const Settings &settings) {
    if (event.type != ButtonPress || event.xbutton.window != DefaultRootWindow(display))
        return false;
    for (const Trigger &t : settings.buttonTriggers) {
        if (t.holdTime < 0 || t.code != event.xbutton.button || !fits(t, event.xbutton.state))
            continue;
        held = t;
        isWaiting = true;
        pressAt = {event.xbutton.x_root, event.xbutton.y_root};
        releaseAt = pressAt;
        due = Clock::now() + std::chrono::milliseconds(t.holdTime);
        return true;
    }
    return false;
}

ButtonHold::Outcome ButtonHold::handle(const XEvent &event) {
    if (!isWaiting)
        return Outcome::Waiting;
    if (event.type == MotionNotify) {
        const long dx = event.xmotion.x_root - pressAt.x;
        const long dy = event.xmotion.y_root - pressAt.y;
        if (dx * dx + dy * dy > long(dragDistance) * dragDistance) {
            isWaiting = false;
            return Outcome::Open;
        }
    } else if (event.type == ButtonRelease && event.xbutton.button == held.code) {
        isWaiting = false;
        releaseAt = {event.xbutton.x_root, event.xbutton.y_root};
        return Outcome::Click;
    }
    return Outcome::Waiting;
}

ButtonHold::Outcome ButtonHold::expire(Clock::time_point now) {
    if (!isWaiting || now < due)
        return Outcome::Waiting;
    isWaiting = false;
    return Outcome::Open;
}

void ButtonHold::replay() {
    if (!replayable) {
        static bool told = false;
        if (!told)
            std::fprintf(stderr, "cannot pass a click on: the X server lacks XTEST\n");
        told = true;
        return;
    }
    const int screen = DefaultScreen(display);
    const unsigned int button = unsigned(held.code);
    // The pointer may have moved by a few pixels since the press: the press
    // goes where it was made, the release where it was let go.
    XTestFakeMotionEvent(display, screen, pressAt.x, pressAt.y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    if (releaseAt.x != pressAt.x || releaseAt.y != pressAt.y)
        XTestFakeMotionEvent(display, screen, releaseAt.x, releaseAt.y, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
}

}  // namespace Rondure
