// rondurectl's connection to the display and the actions it takes on windows.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace Rondure {

class Utilities {
public:
    enum Action { Close = 0, Iconify = 1, Maximize = 2, Fullscreen = 3, Lower = 4, Raise = 5,
                  Shade = 6, Stick = 7 };

    // Opens the default display; throws "cannot open display" without one.
    // X errors are caught from then on and reported by the calls below.
    Utilities();
    // Closing the display sends every request still queued.
    virtual ~Utilities();
    Utilities(const Utilities &) = delete;
    Utilities &operator=(const Utilities &) = delete;

    // Does nothing for window 0 (what $WID gives with no window below the
    // pointer). Acts through the root of the window's own screen. False,
    // with the reason on standard error, when the id names no window (also
    // one that vanishes meanwhile) or when the action is a request to a
    // window manager and none runs.
    bool changeWindow(Action action, Window window);
    // Prints every managed window that has a class hint, in the manager's
    // order; windows that vanish meanwhile are left out. False, with the
    // reason on standard error, when no window manager runs.
    bool listWindows();

    // `text` (UTF-8, or Latin-1 when `latin1`) for one field of the list, as
    // UTF-8 in which backslash, control characters and bytes that are no
    // character are written as escapes (\\ \n \t \r \xHH \u00HH), so that
    // it neither splits a record nor reaches the terminal as a command.
    static std::string printable(const std::string &text, bool latin1);

private:
    // Waits for the requests about `window` to be carried out; false, with
    // the error on standard error, when one failed.
    bool reportErrors(Window window);

    Display *display;
};

}  // namespace Rondure
