// Everything a menu rebuild reads about the client windows, asked for all
// windows at once so that a rebuild costs one or two round trips instead of
// several per window.
#pragma once

#include "wm/WindowManager.h"

#include <string>
#include <vector>

namespace Rondure {
namespace WindowManager {

// Each field reads as the matching single-window query would give it.
struct WindowDetails {
    Window window = 0;
    bool normal = true;        // isNormalWindow
    bool hasClassHint = false;  // XGetClassHint succeeded
    // The window was gone when it was read: nothing of it is known. A window
    // without WM_CLASS is not.
    bool vanished = false;
    std::string instance;       // res_name
    std::string windowClass;    // res_class
    std::string title;          // getTitle
    bool hasAttributes = false;  // XGetWindowAttributes succeeded
    int x = 0, y = 0, width = 0, height = 0;
    int mapState = IsUnmapped;
    unsigned long desktop = 0;  // getDesktop
    // _NET_WM_STATE holds _NET_WM_STATE_SKIP_TASKBAR or _NET_WM_STATE_SKIP_PAGER.
    bool skipTaskbar = false;
};

// What to ask for besides the type and the class hint, which are always read.
struct QueryFields {
    bool titles = true;
    bool desktops = true;
    bool geometry = true;  // attributes and geometry
    bool states = false;   // _NET_WM_STATE, for skipTaskbar
};

// Sends the requests for every window first, then reads the replies; the
// older fall-back properties are asked for afterwards, only where needed.
// Fields not asked for keep their defaults. Windows that vanished meanwhile
// give failed reads, never an X error.
std::vector<WindowDetails> queryWindows(Display *display, const std::vector<unsigned long> &windows,
                                        const QueryFields &fields = QueryFields());

}  // namespace WindowManager
}  // namespace Rondure
