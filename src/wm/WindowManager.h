// Shared window-manager functions: reading client properties and asking the
// window manager to act on windows, for both rondure and rondurectl.
#pragma once

#include "wm/XConnection.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace Rondure {
namespace WindowManager {

// The managed client windows, in the window manager's order, as read once.
class WindowList : public std::vector<unsigned long> {
public:
    virtual ~WindowList() {}
};

// One property read of one window. T is unsigned long for 32-bit properties
// (CARDINAL, WINDOW, ATOM) and char for text. Owns `data` and frees it.
template <class T>
class Property {
public:
    Property(Display *display, Window window);
    virtual ~Property();
    Property(const Property &) = delete;
    Property &operator=(const Property &) = delete;

    // Reads at most 1024 32-bit units of `name`; true when the property exists
    // with `type` (and the format that T expects). On false, `data` is null and
    // `items` 0. A second call frees the first result before reading.
    bool fetch(const char *name, Atom type);

    Display *display;
    Window window;
    T *data;
    unsigned long items;

private:
    void release();
};

extern template class Property<unsigned long>;
extern template class Property<char>;

// _NET_CLIENT_LIST, else _WIN_CLIENT_LIST; empty when the root has neither.
WindowList getClientList(Display *display);
// _NET_WM_NAME (UTF8_STRING), else WM_NAME (STRING); "" when neither.
std::string getTitle(Display *display, Window window);
// The same; `latin1` tells a title of WM_NAME, whose STRING is Latin-1.
std::string getTitle(Display *display, Window window, bool &latin1);
// The text of a UTF8_STRING read of `length` bytes: up to the first zero
// byte and, when the read was cut at its limit of 4096 bytes, without the
// part of a character the cut left.
std::string utf8Text(const char *data, size_t length);
// _NET_WM_DESKTOP, else _WIN_WORKSPACE; 0 when unknown (0xFFFFFFFF passes).
unsigned long getDesktop(Display *display, Window window);
// False for splash, dock, toolbar and desktop windows, which no menu shows.
bool isNormalWindow(Display *display, Window window);
// The same decision from a window's listed types: the first normal or hidden one counts.
bool isNormalType(Display *display, const Atom *types, size_t count);

// The client window inside `window` (a window manager's frame, as the
// pointer finds it among the root's children): `window` itself when it
// carries WM_STATE, else the first descendant that does, nearest first;
// `window` when none does (an override-redirect window), 0 for 0. Needs an
// error handler that passes over BadWindow, as the frame may be going.
Window clientWindow(Display *display, Window window);

// True when a window manager runs on the screen of `root`: its
// _NET_SUPPORTING_WM_CHECK or _WIN_SUPPORTING_WM_CHECK names a window that
// names itself, or the screen's WM_Sn selection has an owner. Needs an
// error handler that passes over BadWindow (a check window left by a
// manager that ended).
bool windowManagerRuns(Display *display, Window root);

// A 32-bit client message about `window`, sent to `root` (None: the default
// screen's) so that the window manager of that screen receives it.
void sendClientMessage(Display *display, Window window, const char *name, long data0,
                       long data1, long data2, long data3, long data4, Window root = None);
void closeWindow(Display *display, Window window, Window root = None);
// On `screen`, -1 for the default one.
void iconifyWindow(Display *display, Window window, int screen = -1);
// Switches to the window's desktop when needed, activates, maps and raises
// it, then waits up to two seconds for it to become viewable and focuses it.
// Returns early when the window vanishes (only with XErrorHandler installed;
// otherwise Xlib's default handler ends the process).
void activateWindow(Display *display, Window window);
// Replaces the window's _NET_WM_WINDOW_TYPE with the one type `type`.
void setWindowType(Display *display, Window window, const char *type);
// Toggles one _NET_WM_STATE atom, or two in one message (`second` non-null).
void toggleState(Display *display, Window window, const char *first,
                 const char *second = nullptr, Window root = None);
// Toggles _NET_WM_STATE_STICKY. A manager whose _NET_SUPPORTED lists
// _NET_WM_DESKTOP but not that state keeps stickiness in the desktop
// number: the window then goes to all desktops (0xFFFFFFFF), or from there
// back to the current one.
void toggleSticky(Display *display, Window window, Window root = None);

}  // namespace WindowManager
}  // namespace Rondure
