// The wait of a button-hold trigger: a short click goes on to the window below, a hold or a drag opens the ring.
#pragma once

#include "config/Trigger.h"
#include "window/Hotspot.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <vector>

namespace Rondure {

class Settings;

// The trigger's button is grabbed asynchronously like any button trigger,
// with motion and release, so the press ends up here and the pointer stays
// with the daemon until the button goes up. A release before the hold time
// and without a drag is a click: the daemon lets its button grabs go and
// plays the press and release back through XTest at the press and release
// positions, then grabs again. The loop needs a time-out only while a
// button is down.
class ButtonHold {
public:
    using Clock = std::chrono::steady_clock;
    // A pointer that moves further than this from the press drags.
    static constexpr int dragDistance = 6;

    enum class Outcome {
        Waiting,  // nothing decided yet, or the event was not for the wait
        Open,     // held long enough, or dragged: open at the press position
        Click,    // released in time: replay(), between the grabs
    };

    // Picks, of the hold triggers a press fires (conditional ones first),
    // the one that opens, given the pointer as the press found it; null
    // when none does.
    using Chooser = std::function<const Trigger *(const std::vector<const Trigger *> &fired,
                                                  const Hotspot &pointer)>;

    explicit ButtonHold(Display *display);

    // A button press on the root that fires a button-hold trigger of
    // `settings` starts the wait; false for any other event. When `choose`
    // picks none of them, the wait only passes the click on at the release,
    // however long it is held.
    bool start(const XEvent &event, const Settings &settings, const Chooser &choose = nullptr);
    bool waiting() const { return isWaiting; }
    Clock::time_point deadline() const { return due; }
    // Motion or the release of the button during the wait.
    Outcome handle(const XEvent &event);
    // Open once the deadline has passed.
    Outcome expire(Clock::time_point now);
    // Ends the wait without a click.
    void cancel() { isWaiting = false; }
    // Plays the click back; the triggers' button grabs must be released,
    // or the press would fire the trigger again. The trigger's own
    // modifiers, when let go since the press, are pressed around the click
    // again (one round trip reads the pointer's state and the modifier map).
    void replay();
    // Plays one more press or release of the trigger's button back, at its
    // place: one that the grabs caught while a click was being passed on.
    void passOn(const XButtonEvent &event);
    // Of the last wait.
    const Trigger &trigger() const { return held; }
    int pressX() const { return pressAt.x; }
    int pressY() const { return pressAt.y; }

private:
    struct Point {
        int x = 0;
        int y = 0;
    };

    Display *display;
    bool replayable;
    bool isWaiting = false;
    Trigger held;
    // A hold or drag opens the menu of `held`; false: nothing opens.
    bool opens = true;
    // The modifiers its line names, without those of ignore-mask.
    unsigned int named = 0;
    Point pressAt;
    Point releaseAt;
    Clock::time_point due;
};

}  // namespace Rondure
