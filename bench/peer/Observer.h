// A separate client that triggers a menu and times its first frame: XTest key
// press to the map of the menu window, then to its first DAMAGE.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <map>
#include <string>

#include "Contenders.h"

namespace RondurePeer {

using Clock = std::chrono::steady_clock;

struct Opening {
    Window menu = 0;
    Clock::time_point pressed;
    double toMap = 0;    // seconds from the key press
    double toFrame = 0;
};

// Watches every top-level window that appears (a program may make its menu
// window anew at each opening) with the same code for both programs: damage
// is tracked from the window's creation, so its first drawing is seen.
class Observer {
public:
    Observer(const std::string &display, Contender &contender);
    ~Observer();
    Observer(const Observer &) = delete;
    Observer &operator=(const Observer &) = delete;

    // Rests the pointer at 500, 400, presses `key` and waits for the menu's
    // first frame; releases the key. False when none came within `seconds`,
    // or when the menu did not even map within `mapSeconds` (if less).
    bool open(const char *key, Opening &opening, double seconds = 10.0, double mapSeconds = 0);
    // Opens and closes the menu once, pressing again until the program has
    // bound its key (within 20 s); the same for both programs, uncounted.
    bool warmUp(const char *key);
    // Escape, then waits until the program waits for triggers again.
    bool close(const Opening &opening);
    bool viewable(Window window);
    // Waits `seconds` and counts the damage reports of `menu` meanwhile: the
    // frames drawn (the subtraction after each costs the program nothing).
    int countFrames(Window menu, double seconds);
    Display *display() const { return connection; }

private:
    void track(Window window);
    // Reads one queued event and keeps the tracking current; false when none.
    bool next(XEvent &event);

    Display *connection;
    Contender &contender;
    int damageEvent = 0;
    std::map<Window, Damage> damages;
    bool tracing;
};

}  // namespace RondurePeer
