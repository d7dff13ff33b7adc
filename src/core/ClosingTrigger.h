// The trigger that opened the shown menu, which closes it when fired again.
#pragma once

#include "config/Trigger.h"

#include <X11/Xlib.h>

#include <vector>

namespace Rondure {

class Settings;

class ClosingTrigger {
public:
    explicit ClosingTrigger(Display *display);
    ~ClosingTrigger() { disarm(); }
    ClosingTrigger(const ClosingTrigger &) = delete;
    ClosingTrigger &operator=(const ClosingTrigger &) = delete;

    // Remembers the trigger that opened the menu. A key trigger is grabbed
    // again, with its copies for the ignored modifiers: while the menu takes
    // no keyboard grab of its own the key would go to the focused window.
    void arm(const Trigger &trigger, const Settings &settings);
    // Forgets the trigger and releases exactly what arm grabbed.
    void disarm();
    bool armed() const { return isArmed; }
    // True when `event` fires the armed trigger again: the same key pressed
    // anew (not its auto-repeat, which comes with the time of a release),
    // or the same button with the trigger's press or release, with all the
    // modifiers its line names. A binding inside the menu of that key or
    // button takes it instead only from a trigger without modifiers.
    bool closes(const XEvent &event);

private:
    Display *display;
    Window root;
    bool isArmed = false;
    Trigger trigger;
    const Settings *settings = nullptr;
    KeyCode keyCode = 0;
    // The key was released since the menu opened, at that time.
    bool released = false;
    Time releaseTime = 0;
    std::vector<unsigned int> grabbedMasks;
};

}  // namespace Rondure
