// Closing the shown menu with the key or button that opened it.
#include "core/ClosingTrigger.h"

#include "config/Settings.h"

namespace Rondure {

namespace {

bool fits(unsigned int modifierMask, unsigned int state) {
    return modifierMask == AnyModifier || (modifierMask & state) != 0;
}

bool sameTrigger(const Trigger &a, const Trigger &b) {
    return a.code == b.code && a.eventMask == b.eventMask && a.menuName == b.menuName &&
           a.modifierNamed == b.modifierNamed && a.modifierName == b.modifierName;
}

}  // namespace

ClosingTrigger::ClosingTrigger(Display *display_)
    : display(display_), root(DefaultRootWindow(display_)) {}

void ClosingTrigger::arm(const Trigger &opener, const Settings &settings_) {
    disarm();
    trigger = opener;
    settings = &settings_;
    isArmed = true;
    released = false;
    if (trigger.eventMask != 0)
        return;
    keyCode = XKeysymToKeycode(display, trigger.code);
    if (keyCode == 0)
        return;
    // The same rule as the trigger grabs: a mask of 0 never fits an event.
    for (const Trigger &t : settings->keyTriggers)
        if (sameTrigger(t, trigger) && t.modifierMask != 0) {
            XGrabKey(display, keyCode, t.modifierMask, root, True, GrabModeAsync, GrabModeAsync);
            grabbedMasks.push_back(t.modifierMask);
        }
}

void ClosingTrigger::disarm() {
    for (unsigned int mask : grabbedMasks)
        XUngrabKey(display, keyCode, mask, root);
    grabbedMasks.clear();
    isArmed = false;
    settings = nullptr;
}

bool ClosingTrigger::closes(const XEvent &event) {
    if (!isArmed)
        return false;
    if (trigger.eventMask == 0) {
        if ((event.type != KeyPress && event.type != KeyRelease) || event.xkey.keycode != keyCode ||
            keyCode == 0)
            return false;
        for (const KeyAction &binding : settings->keyActions)
            if (XKeysymToKeycode(display, binding.keySym) == keyCode)
                return false;
        if (event.type == KeyRelease) {
            released = true;
            releaseTime = event.xkey.time;
            return false;
        }
        return released && event.xkey.time != releaseTime &&
               fits(trigger.modifierMask, event.xkey.state);
    }
    if (event.type != ButtonPress && event.type != ButtonRelease)
        return false;
    if (event.xbutton.button != trigger.code)
        return false;
    for (const ButtonAction &binding : settings->buttonActions)
        if (binding.button == event.xbutton.button)
            return false;
    long wanted = event.type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
    return wanted == trigger.eventMask && fits(trigger.modifierMask, event.xbutton.state);
}

}  // namespace Rondure
