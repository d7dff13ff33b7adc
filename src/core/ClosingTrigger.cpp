// Closing the shown menu with the key or button that opened it.
#include "core/ClosingTrigger.h"

#include "config/Settings.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

namespace Rondure {

namespace {

// Every modifier the trigger's line names is held (none named: any state).
bool chordHeld(const Trigger &trigger, unsigned int state) {
    return trigger.namedMask == AnyModifier || (state & trigger.namedMask) == trigger.namedMask;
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
    // A trigger without a modifier takes its combinations one by one, so
    // that none that another program holds makes the whole grab fail; a
    // named one its copies for the ignored modifiers. A mask of 0 on a named
    // modifier is none on this keyboard.
    if (trigger.modifierMask == AnyModifier) {
        for (const ModifierCombination &c : trigger.combinations)
            grabbedMasks.push_back(c.mask);
        if (grabbedMasks.empty())
            grabbedMasks.push_back(0);
    } else {
        for (const Trigger &t : settings->keyTriggers)
            if (sameTrigger(t, trigger) && t.modifierMask != 0)
                grabbedMasks.push_back(t.modifierMask);
    }
    // Nobody waits for the answers: a refused combination only means that
    // its press goes elsewhere, and the menu must not wait a round trip.
    xcb_connection_t *connection = XGetXCBConnection(display);
    for (unsigned int mask : grabbedMasks)
        xcb_discard_reply(connection,
                          xcb_grab_key_checked(connection, 1, xcb_window_t(root), uint16_t(mask),
                                               keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                              .sequence);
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
    // A binding of the same key or button tells a trigger with modifiers
    // by them: the whole chord closes, the bare key acts as bound. Without
    // modifiers the two cannot be told apart, and the binding acts.
    const bool named = trigger.namedMask != AnyModifier;
    if (trigger.eventMask == 0) {
        if ((event.type != KeyPress && event.type != KeyRelease) || event.xkey.keycode != keyCode ||
            keyCode == 0)
            return false;
        if (event.type == KeyRelease) {
            released = true;
            releaseTime = event.xkey.time;
            return false;
        }
        if (!released || event.xkey.time == releaseTime)
            return false;
        if (!named)
            for (const KeyAction &binding : settings->keyActions)
                if (XKeysymToKeycode(display, binding.keySym) == keyCode)
                    return false;
        return chordHeld(trigger, event.xkey.state);
    }
    if (event.type != ButtonPress && event.type != ButtonRelease)
        return false;
    if (event.xbutton.button != trigger.code)
        return false;
    if (!named)
        for (const ButtonAction &binding : settings->buttonActions)
            if (binding.button == event.xbutton.button)
                return false;
    long wanted = event.type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
    return wanted == trigger.eventMask && chordHeld(trigger, event.xbutton.state);
}

}  // namespace Rondure
