// The keys of a menu that acts when the modifiers of its key trigger are let go.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace Rondure {

// Knows which modifier keys of the trigger are down, from one reading of
// the keymap taken with the keyboard grab, and from the key events after it.
class ReleaseSwitch {
public:
    // What a key event means to the menu.
    enum class Step {
        Other,     // not for the switch: the menu's bindings take it
        Next,      // the trigger's key again
        Previous,  // the same with Shift
        Released,  // the last of the modifiers went up
    };

    explicit ReleaseSwitch(Display *connection) : display(connection) {}

    // Grabs the keyboard, then reads the modifier map and the keymap; the
    // server answers all three in one round trip, so a release before the
    // grab shows in the keymap and one after it comes as an event. False
    // (nothing armed, no grab) when the grab is refused or `modifiers`
    // names no key of the keyboard.
    bool arm(KeyCode triggerKey, unsigned int modifiers);
    // The same in two halves, so that the ring is drawn while the server
    // answers: request asks, collect takes the answers (what arm returns).
    // Events after the grab come to the switch only once it has collected.
    void request(KeyCode triggerKey, unsigned int modifiers);
    bool collect();
    // Forgets the keys; the keyboard grab is the caller's to release.
    void disarm();
    bool armed() const { return isArmed; }
    // True while one of the modifier keys is down.
    bool held() const { return !down.empty(); }
    Step step(const XKeyEvent &event);

private:
    bool isModifierKey(KeyCode code) const;

    Display *display;
    bool isArmed = false;
    KeyCode key = 0;
    unsigned int mask = 0;
    std::vector<KeyCode> modifierKeys;
    std::vector<KeyCode> down;
    // The requests whose answers collect takes.
    bool requested = false;
    unsigned int grabSequence = 0;
    unsigned int mappingSequence = 0;
    unsigned int keymapSequence = 0;
};

}  // namespace Rondure
