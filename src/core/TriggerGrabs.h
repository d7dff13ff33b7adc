// The passive grabs on the root window that turn the configured triggers
// into menu openings, and which trigger an event fires.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace Rondure {

class Settings;
struct Trigger;

class TriggerGrabs {
public:
    TriggerGrabs(Display *display, const Settings &settings);
    TriggerGrabs(const TriggerGrabs &) = delete;
    TriggerGrabs &operator=(const TriggerGrabs &) = delete;

    // Grabs every trigger that can fire, button triggers first, and waits
    // until the server has them.
    void grab();
    // Releases exactly what grab took, by the key codes of that moment.
    void ungrab();
    // After a keyboard mapping change: the key grabs follow the new codes.
    void regrabKeys();
    // The first trigger that a key press or button event on the root fires,
    // or null.
    const Trigger *match(const XEvent &event) const;

private:
    struct Grab {
        bool key;
        unsigned int code;  // key code or button
        unsigned int modifiers;
    };
    void grabKeys(const std::vector<KeyCode> &keys);
    void ungrab(bool keys, bool buttons);
    std::vector<KeyCode> lookUpKeys() const;

    Display *display;
    Window root;
    const Settings &settings;
    std::vector<Grab> taken;
};

}  // namespace Rondure
