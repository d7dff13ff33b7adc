// rondurectl's connection to the display and the actions it takes on windows.
#pragma once

#include <X11/Xlib.h>

namespace Rondure {

class Utilities {
public:
    enum Action { Close = 0, Iconify = 1, Maximize = 2, Fullscreen = 3, Lower = 4, Raise = 5,
                  Shade = 6, Stick = 7 };

    // Opens the default display; throws "cannot open display" without one.
    Utilities();
    // Closing the display sends every request still queued.
    virtual ~Utilities();
    Utilities(const Utilities &) = delete;
    Utilities &operator=(const Utilities &) = delete;

    // Does nothing for window 0, which is what a word that is no number gives.
    void changeWindow(Action action, Window window);
    // Prints every managed window that has a class hint, in the manager's order.
    void listWindows();

private:
    Display *display;
};

}  // namespace Rondure
