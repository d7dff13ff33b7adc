// Timing a button-hold trigger's press, and playing a short click back through XTest.
#include "core/ButtonHold.h"

#include "config/Settings.h"
#include "core/TriggerChoice.h"

#include <X11/Xlib-xcb.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Rondure {

namespace {

// A hold trigger without a modifier is grabbed only alone and with the
// ignored modifiers (TriggerGrabs); a press with others came through
// another trigger's grab.
bool fits(const Trigger &trigger, unsigned int state) {
    if (trigger.modifierMask != AnyModifier)
        return trigger.firesWith(state);
    // The low eight bits of an X state are the modifiers; the bits above them tell which buttons
    // are down and must not count. A state of 0x110, button 1 held with Mod2, gives 0x10.
    const unsigned int modifiers = state & 0xff;
    // Without listed combinations only a press with no modifier at all fits, Lock included.
    if (trigger.combinations.empty())
        return modifiers == 0;
    for (const ModifierCombination &c : trigger.combinations)
        if (c.mask == modifiers)
            return true;
    return false;
}

}  // namespace

ButtonHold::ButtonHold(Display *display_) : display(display_) {
    int event, error, major, minor;
    replayable = XTestQueryExtension(display, &event, &error, &major, &minor);
}

bool ButtonHold::start(const XEvent &event, const Settings &settings, const Chooser &choose) {
    if (event.type != ButtonPress || event.xbutton.window != DefaultRootWindow(display))
        return false;
    std::vector<const Trigger *> fired;
    // A negative hold time marks a trigger that is no button-hold one; 0 still counts and is due
    // at once.
    for (const Trigger &t : settings.buttonTriggers)
        if (t.holdTime >= 0 && t.code == event.xbutton.button && fits(t, event.xbutton.state))
            fired.push_back(&t);
    if (fired.empty())
        return false;
    // The order matters even without a chooser: the front one is then taken.
    conditionalFirst(fired);
    const Trigger *chosen = fired.front();
    if (choose) {
        // The press tells where the pointer is and the window below it.
        Hotspot pointer;
        Hotspot::ofEvent(event, pointer);
        chosen = choose(fired, pointer);
    }
    opens = chosen != nullptr;
    // When nothing is to open, the first fired trigger stands in, so that handle and replay still
    // know the button and its modifiers.
    const Trigger &t = opens ? *chosen : *fired.front();
    // A copy, so the wait does not depend on the settings' list staying as it is.
    held = t;
    // Copies of a line made for ignored modifiers carry extra bits in their masks, so the mask
    // comes from the copy without ignored words. It stays 0 for a trigger without a modifier, and
    // replay then asks the server nothing.
    named = 0;
    for (const Trigger &own : settings.buttonTriggers)
        if (own.line == t.line && own.ignoredWords.empty() && own.modifierMask != AnyModifier)
            named = own.modifierMask;
    isWaiting = true;
    pressAt = {event.xbutton.x_root, event.xbutton.y_root};
    releaseAt = pressAt;
    // Without a menu to open, only the release ends the wait.
    due = opens ? Clock::now() + std::chrono::milliseconds(t.holdTime) : Clock::time_point::max();
    return true;
}

ButtonHold::Outcome ButtonHold::handle(const XEvent &event) {
    if (!isWaiting)
        return Outcome::Waiting;
    if (event.type == MotionNotify && opens) {
        const long dx = event.xmotion.x_root - pressAt.x;
        const long dy = event.xmotion.y_root - pressAt.y;
        // Squares are compared, which needs no root. With a distance of 6, a move by (4, 4) gives
        // 32 against 36 and keeps waiting, (5, 4) gives 41 and opens; exactly 6 pixels is no drag
        // yet.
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
    // Once a drag or release has decided the wait, a late time-out changes nothing.
    if (!isWaiting || now < due)
        return Outcome::Waiting;
    isWaiting = false;
    return Outcome::Open;
}

void ButtonHold::passOn(const XButtonEvent &event) {
    if (!replayable)
        return;
    // XTest plays a button event wherever the pointer is, so the pointer is moved first.
    XTestFakeMotionEvent(display, DefaultScreen(display), event.x_root, event.y_root, CurrentTime);
    XTestFakeButtonEvent(display, event.button, event.type == ButtonPress, CurrentTime);
}

void ButtonHold::replay() {
    if (!replayable) {
        static bool told = false;
        if (!told)
            std::fprintf(stderr, "cannot pass a click on: the X server lacks XTEST\n");
        told = true;
        return;
    }
    // Keys of the trigger's modifiers that are up by now, one per modifier.
    std::vector<KeyCode> again;
    if (named) {
        xcb_connection_t *connection = XGetXCBConnection(display);
        // Both requests go out before either answer is awaited, which keeps this to one round
        // trip.
        xcb_query_pointer_cookie_t pointer =
            xcb_query_pointer(connection, DefaultRootWindow(display));
        xcb_get_modifier_mapping_cookie_t mapping = xcb_get_modifier_mapping(connection);
        xcb_query_pointer_reply_t *state = xcb_query_pointer_reply(connection, pointer, nullptr);
        xcb_get_modifier_mapping_reply_t *map =
            xcb_get_modifier_mapping_reply(connection, mapping, nullptr);
        // If either answer fails, the click is played without pressing any modifier again.
        if (state && map) {
            // With Control and Mod1 named (0x0c) and only Mod1 still down (0x08), 0x04 is left:
            // Control.
            const unsigned int missing = named & ~unsigned(state->mask) & 0xff;
            const int perModifier = map->keycodes_per_modifier;
            const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map);
            // The map has one row of keycodes per modifier, in the order of the state bits. With
            // four per row, Control, bit 2, has entries 8 to 11.
            for (int modifier = 0; modifier < 8; ++modifier) {
                if (!(missing & (1u << modifier)))
                    continue;
                for (int i = 0; i < perModifier; ++i)
                    if (const KeyCode code = codes[modifier * perModifier + i]) {
                        again.push_back(code);
                        break;
                    }
            }
        }
        // The replies belong to the caller, and `codes` points into `map`, so they are freed only
        // after the loop; free takes null.
        free(state);
        free(map);
    }
    // Pressed before the button, so that the click's state carries them.
    for (KeyCode code : again)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    const int screen = DefaultScreen(display);
    const unsigned int button = unsigned(held.code);
    // The pointer may have moved by a few pixels since the press: the press
    // goes where it was made, the release where it was let go.
    XTestFakeMotionEvent(display, screen, pressAt.x, pressAt.y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    if (releaseAt.x != pressAt.x || releaseAt.y != pressAt.y)
        XTestFakeMotionEvent(display, screen, releaseAt.x, releaseAt.y, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    // Only keys pressed here are let go, last one first; modifiers the user still holds stay down.
    for (auto code = again.rbegin(); code != again.rend(); ++code)
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
}

}  // namespace Rondure
