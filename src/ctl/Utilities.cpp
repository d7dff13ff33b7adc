// rondurectl's window actions and window list, over the shared WM functions.
#include "ctl/Utilities.h"

#include <X11/Xutil.h>

#include <cstdio>

#include "wm/WindowManager.h"

namespace Rondure {

// Connects to the X server for the object's lifetime and turns one action word into requests on
// one window, or prints the managed windows. The display is opened here and closed in the
// destructor, so both operations rely on a constructor that did not throw. State changes and
// closing go through the shared WindowManager functions, while stacking uses Xlib directly.
Utilities::Utilities() : display(XOpenDisplay(nullptr)) {
    if (!display)
        throw "cannot open display";
}

Utilities::~Utilities() {
    XCloseDisplay(display);
}

void Utilities::changeWindow(Action action, Window window) {
    if (window == 0)
        return;
    switch (action) {
    case Close:
        WindowManager::closeWindow(display, window);
        break;
    case Iconify:
        WindowManager::iconifyWindow(display, window);
        break;
    case Maximize:
        // Both directions go in one call, so they are toggled together as one maximized state.
        WindowManager::toggleState(display, window, "_NET_WM_STATE_MAXIMIZED_VERT",
                                   "_NET_WM_STATE_MAXIMIZED_HORZ");
        break;
    case Fullscreen:
        WindowManager::toggleState(display, window, "_NET_WM_STATE_FULLSCREEN");
        break;
    case Lower:
        XLowerWindow(display, window);
        break;
    case Raise:
        XRaiseWindow(display, window);
        break;
    case Shade:
        WindowManager::toggleState(display, window, "_NET_WM_STATE_SHADED");
        break;
    case Stick:
        WindowManager::toggleState(display, window, "_NET_WM_STATE_STICKY");
        break;
    }
}

void Utilities::listWindows() {
    for (Window window : WindowManager::getClientList(display)) {
        XClassHint hint;
        // Without a class hint the two strings are not filled in, so the window is skipped before
        // they are read.
        if (!XGetClassHint(display, window, &hint))
            continue;
        std::printf("Window 0x%lx\n\tTitle: \"%s\"\n\tName: \"%s\"\n\tClass: \"%s\"\n", window,
                    WindowManager::getTitle(display, window).c_str(),
                    hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : "");
        // Xlib allocates the two strings separately and leaves freeing them to the caller; either
        // may be null.
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
}

}  // namespace Rondure
