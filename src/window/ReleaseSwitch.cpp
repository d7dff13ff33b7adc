// Grabbing the keyboard with the keymap read at once, and following the trigger's modifier keys.
#include "window/ReleaseSwitch.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace Rondure {

// Takes the keyboard for a trigger key and keeps the list of the trigger's modifier keys that are
// down, so that key events can be turned into menu steps. request sends three queries and stores
// their sequence numbers, collect turns the replies into modifierKeys and down, and step then
// updates down from each key event. Until collect has succeeded, step answers Other to everything.
// disarm ends this state and drops replies that were not collected.
bool ReleaseSwitch::arm(KeyCode triggerKey, unsigned int modifiers) {
    request(triggerKey, modifiers);
    return collect();
}

void ReleaseSwitch::request(KeyCode triggerKey, unsigned int modifiers) {
    isArmed = false;
    key = triggerKey;
    mask = modifiers;
    modifierKeys.clear();
    down.clear();
    xcb_connection_t *connection = XGetXCBConnection(display);
    grabSequence = xcb_grab_keyboard(connection, 1, DefaultRootWindow(display), XCB_CURRENT_TIME,
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                       .sequence;
    mappingSequence = xcb_get_modifier_mapping(connection).sequence;
    keymapSequence = xcb_query_keymap(connection).sequence;
    requested = true;
}

bool ReleaseSwitch::collect() {
    // With no request pending there is no reply to wait for, so a repeated call just reports the
    // present state.
    if (!requested)
        return isArmed;
    requested = false;
    xcb_connection_t *connection = XGetXCBConnection(display);
    xcb_grab_keyboard_reply_t *grabbed =
        xcb_grab_keyboard_reply(connection, xcb_grab_keyboard_cookie_t{grabSequence}, nullptr);
    const bool granted = grabbed && grabbed->status == XCB_GRAB_STATUS_SUCCESS;
    free(grabbed);
    // Both remaining replies are taken even when the grab was refused, so that none stays queued
    // on the connection.
    xcb_get_modifier_mapping_reply_t *map = xcb_get_modifier_mapping_reply(
        connection, xcb_get_modifier_mapping_cookie_t{mappingSequence}, nullptr);
    xcb_query_keymap_reply_t *keys =
        xcb_query_keymap_reply(connection, xcb_query_keymap_cookie_t{keymapSequence}, nullptr);
    if (map) {
        const int perModifier = map->keycodes_per_modifier;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map);
        const int length = xcb_get_modifier_mapping_keycodes_length(map);
        for (int modifier = 0; modifier < 8; ++modifier) {
            if (!(mask & (1u << modifier)))
                continue;
            for (int i = 0; i < perModifier && modifier * perModifier + i < length; ++i) {
                const KeyCode code = codes[modifier * perModifier + i];
                // Zero marks an unused slot. A key listed twice is kept once: doubled in down, it
                // would survive its single release.
                if (code != 0 && !isModifierKey(code))
                    modifierKeys.push_back(code);
            }
        }
    }
    // The keymap has one bit for each keycode: code 37 is bit 5 of byte 4.
    if (keys)
        for (KeyCode code : modifierKeys)
            if (keys->keys[code >> 3] & (1u << (code & 7)))
                down.push_back(code);
    free(map);
    free(keys);
    if (!granted || modifierKeys.empty()) {
        if (granted)
            XUngrabKeyboard(display, CurrentTime);
        return false;
    }
    // down may be empty here, if the modifiers went up before the grab; held tells the caller.
    isArmed = true;
    return true;
}

void ReleaseSwitch::disarm() {
    isArmed = false;
    if (!requested)
        return;
    requested = false;
    xcb_connection_t *connection = XGetXCBConnection(display);
    for (unsigned int sequence : {grabSequence, mappingSequence, keymapSequence})
        xcb_discard_reply(connection, sequence);
}

bool ReleaseSwitch::isModifierKey(KeyCode code) const {
    return std::find(modifierKeys.begin(), modifierKeys.end(), code) != modifierKeys.end();
}

ReleaseSwitch::Step ReleaseSwitch::step(const XKeyEvent &event) {
    if (!isArmed)
        return Step::Other;
    const KeyCode code = KeyCode(event.keycode);
    if (isModifierKey(code)) {
        auto at = std::find(down.begin(), down.end(), code);
        // Auto-repeat sends further presses of a held key, which must not add it again.
        if (event.type == KeyPress && at == down.end())
            down.push_back(code);
        else if (event.type == KeyRelease && at != down.end())
            down.erase(at);
        return event.type == KeyRelease && down.empty() ? Step::Released : Step::Other;
    }
    if (event.type == KeyPress && code == key && held()) {
        // When Shift belongs to the trigger itself it is always held, so it cannot also mean
        // Previous.
        const bool shift = (event.state & ShiftMask) && !(mask & ShiftMask);
        return shift ? Step::Previous : Step::Next;
    }
    return Step::Other;
}

}  // namespace Rondure
