// One request after another for every window, with the shared WM functions.
#include "OneByOneQuery.h"

#include <X11/Xutil.h>

namespace RondureTest {

namespace WM = Rondure::WindowManager;

// Reads each window's details with one request after another and returns one record per window, in
// the order given. A window that can't be read still gets its record, so results can be compared
// index by index.
std::vector<WM::WindowDetails> queryWindowsOneByOne(Display *display,
                                                    const std::vector<unsigned long> &windows) {
    std::vector<WM::WindowDetails> result;
    for (unsigned long window : windows) {
        WM::WindowDetails d;
        d.window = window;
        d.normal = WM::isNormalWindow(display, window);
        XClassHint hint = {nullptr, nullptr};
        if (XGetClassHint(display, window, &hint)) {
            d.hasClassHint = true;
            d.instance = hint.res_name;
            d.windowClass = hint.res_class;
            // After a successful call Xlib leaves both strings to the caller, and each is its own
            // allocation.
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        d.title = WM::getTitle(display, window);
        d.desktop = WM::getDesktop(display, window);
        XWindowAttributes attributes;
        // XGetWindowAttributes returns zero for a window destroyed meanwhile. The geometry is then
        // left unset, because `attributes` was never filled.
        d.vanished = !XGetWindowAttributes(display, window, &attributes);
        if (!d.vanished) {
            d.hasAttributes = true;
            d.x = attributes.x;
            d.y = attributes.y;
            d.width = attributes.width;
            d.height = attributes.height;
            d.mapState = attributes.map_state;
        }
        result.push_back(d);
    }
    return result;
}

}  // namespace RondureTest
