// Grabbing trigger keys and buttons, and matching events to triggers.
#include "core/TriggerGrabs.h"

#include "config/Settings.h"

#include <algorithm>

namespace Rondure {

namespace {

// The server reads key code 0 as any key and button 0 (also 256, which wraps)
// as any button, and a mask of 0 never fits an event: grabbing such a trigger
// would only take input away from every other program.
bool grabbable(unsigned int modifierMask, unsigned long code) {
    return modifierMask != 0 && code != 0 && code <= 255;
}

bool fits(const Trigger &trigger, unsigned int modifiers) {
    return trigger.modifierMask == AnyModifier || (trigger.modifierMask & modifiers) != 0;
}

}  // namespace

TriggerGrabs::TriggerGrabs(Display *display_, const Settings &settings_)
    : display(display_), root(DefaultRootWindow(display_)), settings(settings_) {}

void TriggerGrabs::grab() {
    // Looked up before any grab goes out: a fresh mapping costs a round trip.
    std::vector<KeyCode> keys = lookUpKeys();
    for (const Trigger &t : settings.buttonTriggers)
        if (grabbable(t.modifierMask, t.code)) {
            XGrabButton(display, unsigned(t.code), t.modifierMask, root, True,
                        unsigned(t.eventMask), GrabModeAsync, GrabModeAsync, None, None);
            taken.push_back({false, unsigned(t.code), t.modifierMask});
        }
    grabKeys(keys);
    // Taken at the server before the loop sleeps: a trigger fired right
    // after a menu closes must not slip past, and refused grabs are told now.
    XSync(display, False);
}

void TriggerGrabs::ungrab() { ungrab(true, true); }

void TriggerGrabs::ungrab(bool keys, bool buttons) {
    std::vector<Grab> kept;
    for (const Grab &g : taken) {
        if (g.key ? !keys : !buttons)
            kept.push_back(g);
        else if (g.key)
            XUngrabKey(display, int(g.code), g.modifiers, root);
        else
            XUngrabButton(display, g.code, g.modifiers, root);
    }
    taken.swap(kept);
}

void TriggerGrabs::regrabKeys() {
    // Ungrab and grab go out together, so no key slips past.
    std::vector<KeyCode> keys = lookUpKeys();
    ungrab(true, false);
    grabKeys(keys);
}

std::vector<KeyCode> TriggerGrabs::lookUpKeys() const {
    std::vector<KeyCode> keys;
    for (const Trigger &t : settings.keyTriggers)
        keys.push_back(XKeysymToKeycode(display, t.code));
    return keys;
}

void TriggerGrabs::grabKeys(const std::vector<KeyCode> &keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
        const Trigger &t = settings.keyTriggers[i];
        if (grabbable(t.modifierMask, keys[i])) {
            XGrabKey(display, keys[i], t.modifierMask, root, True, GrabModeAsync, GrabModeAsync);
            taken.push_back({true, keys[i], t.modifierMask});
        }
    }
}

const Trigger *TriggerGrabs::match(const XEvent &event) const {
    if (event.type == KeyPress) {
        if (event.xkey.window != root)
            return nullptr;
        for (const Trigger &t : settings.keyTriggers)
            if (XKeysymToKeycode(display, t.code) == event.xkey.keycode && fits(t, event.xkey.state))
                return &t;
    } else if (event.type == ButtonPress || event.type == ButtonRelease) {
        if (event.xbutton.window != root)
            return nullptr;
        long wanted = event.type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        for (const Trigger &t : settings.buttonTriggers)
            if (t.code == event.xbutton.button && fits(t, event.xbutton.state) &&
                t.eventMask == wanted)
                return &t;
    }
    return nullptr;
}

}  // namespace Rondure
