// Client-window details for many windows in one round trip, through the XCB
// connection beneath Xlib.
#include "wm/WindowQuery.h"

#include "wm/PropertyReply.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace Rondure {
namespace WindowManager {

namespace {

// Reads details of many windows by sending the requests of the whole batch, keeping their cookies,
// and only then collecting the replies. A title or desktop that this pass does not find is queued
// as a Fallback and collected in a second pass. The same flags in fields steer sending and reading
// and must stay matched, since a cookie is filled only for what was asked. One index ties together
// a window, its cookies and its result, so the results keep the order of the input.
struct Cookies {
    xcb_get_property_cookie_t type, wmClass, netName, netDesktop, netState;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
};

// The older properties, asked for only where the current one is missing.
struct Fallback {
    // Position in the result list, where the late reply is stored.
    size_t index;
    // True for a WM_NAME request, false for a _WIN_WORKSPACE one; it decides how the reply is
    // read.
    bool title;
    xcb_get_property_cookie_t cookie;
};

}  // namespace

std::vector<WindowDetails> queryWindows(Display *display, const std::vector<unsigned long> &windows,
                                        const QueryFields &fields) {
    // Sized up front, so a window that is gone still has its entry and callers can match results
    // to windows by position.
    std::vector<WindowDetails> result(windows.size());
    if (windows.empty())
        return result;
    // Interned before the batch: each costs a round trip only the first time.
    const Atom windowType = getAtom(display, "_NET_WM_WINDOW_TYPE");
    const Atom netName = getAtom(display, "_NET_WM_NAME");
    const Atom utf8 = getAtom(display, "UTF8_STRING");
    const Atom netDesktop = getAtom(display, "_NET_WM_DESKTOP");
    const Atom winWorkspace = getAtom(display, "_WIN_WORKSPACE");
    // These stay None when states are not asked for; the code that uses them is behind the same
    // flag.
    Atom netState = None, skipTaskbar = None, skipPager = None;
    if (fields.states) {
        netState = getAtom(display, "_NET_WM_STATE");
        skipTaskbar = getAtom(display, "_NET_WM_STATE_SKIP_TASKBAR");
        skipPager = getAtom(display, "_NET_WM_STATE_SKIP_PAGER");
    }

    xcb_connection_t *connection = XGetXCBConnection(display);
    std::vector<Cookies> cookies(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        xcb_window_t w = xcb_window_t(windows[i]);
        Cookies &c = cookies[i];
        c.type = xcb_get_property(connection, 0, w, windowType, XA_ATOM, 0, propertyLength);
        c.wmClass = xcb_get_property(connection, 0, w, XA_WM_CLASS, XA_STRING, 0, classHintLength);
        if (fields.titles)
            c.netName = xcb_get_property(connection, 0, w, netName, utf8, 0, propertyLength);
        if (fields.desktops)
            c.netDesktop =
                xcb_get_property(connection, 0, w, netDesktop, XA_CARDINAL, 0, propertyLength);
        if (fields.states)
            c.netState = xcb_get_property(connection, 0, w, netState, XA_ATOM, 0, propertyLength);
        if (fields.geometry) {
            c.attributes = xcb_get_window_attributes(connection, w);
            c.geometry = xcb_get_geometry(connection, w);
        }
    }
    // Pushes out what is still buffered, so the server can work on the whole batch while the first
    // reply is awaited.
    xcb_flush(connection);

    std::vector<Fallback> fallbacks;
    for (size_t i = 0; i < windows.size(); ++i) {
        Cookies &c = cookies[i];
        WindowDetails &d = result[i];
        d.window = windows[i];
        xcb_window_t w = xcb_window_t(windows[i]);

        PropertyReply type(connection, c.type, XA_ATOM, 32);
        // Without a readable type the window keeps the default, normal.
        if (type.ok) {
            // The reply has 32-bit items while Xlib's Atom is an unsigned long, often 64 bits, so
            // the values are copied one by one into the wider type.
            std::vector<Atom> types(type.words(), type.words() + type.items());
            d.normal = isNormalType(display, types.data(), types.size());
        }

        PropertyReply wmClass(connection, c.wmClass, XA_STRING, 8);
        if (wmClass.ok)
            readClassHint(wmClass, d);
        // WM_CLASS is requested whatever the fields say, so its reply doubles as the test for a
        // living window.
        d.vanished = !wmClass.answered();

        if (fields.titles) {
            PropertyReply utf8Name(connection, c.netName, utf8, 8);
            // The WM_NAME request is sent now, but its reply is left to the last loop; waiting
            // here would cost a round trip for each such window.
            if (utf8Name.ok)
                d.title = utf8TextOf(utf8Name);
            else
                fallbacks.push_back({i, true, xcb_get_property(connection, 0, w, XA_WM_NAME,
                                                               XA_STRING, 0, propertyLength)});
        }

        if (fields.desktops) {
            // An empty desktop property counts as missing.
            PropertyReply desktop(connection, c.netDesktop, XA_CARDINAL, 32);
            if (desktop.ok && desktop.items() > 0)
                d.desktop = desktop.words()[0];
            else
                fallbacks.push_back({i, false, xcb_get_property(connection, 0, w, winWorkspace,
                                                                XA_CARDINAL, 0, propertyLength)});
        }

        if (fields.states) {
            PropertyReply state(connection, c.netState, XA_ATOM, 32);
            d.skipTaskbar = skipsSwitchers(state, skipTaskbar, skipPager);
        }

        // Geometry has to stay the last part of this loop, as the continue skips whatever follows.
        if (!fields.geometry)
            continue;
        // With null for the error, XCB drops it and returns a null reply for a window that is
        // gone. Replies belong to the caller, and free() accepts null.
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(connection, c.attributes, nullptr);
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, c.geometry, nullptr);
        readGeometry(attributes, geometry, d);
        free(attributes);
        free(geometry);
    }

    // A window can have two entries, one for the title and one for the desktop. Where this read
    // fails too, as for a vanished window, the title stays empty and the desktop 0.
    for (const Fallback &f : fallbacks) {
        WindowDetails &d = result[f.index];
        if (f.title) {
            PropertyReply name(connection, f.cookie, XA_STRING, 8);
            if (name.ok)
                d.title = textOf(name);
        } else {
            PropertyReply workspace(connection, f.cookie, XA_CARDINAL, 32);
            if (workspace.ok && workspace.items() > 0)
                d.desktop = workspace.words()[0];
        }
    }
    return result;
}

}  // namespace WindowManager
}  // namespace Rondure
