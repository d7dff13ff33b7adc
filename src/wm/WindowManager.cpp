// Window-manager functions: EWMH properties and client messages, with the
// older _WIN_ hints as fall-back.
#include "wm/WindowManager.h"

#include "base/Utf8.h"

#include <X11/Xatom.h>

#include <cstring>
#include <ctime>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace Rondure {
namespace WindowManager {

namespace {

// How much of a property one read takes, in 32-bit units.
const long readLength = 1024;

// The format a property must have so that its items can be read as T;
// a mismatch would make callers read past the end of what the server sent.
template <class T> constexpr int formatOf();
// Xlib hands out each 32-bit item as a C long, which takes 8 bytes on 64-bit systems, so unsigned
// long is the right type for format 32 even there.
template <> constexpr int formatOf<unsigned long>() { return 32; }
template <> constexpr int formatOf<char>() { return 8; }

// The first item of a 32-bit property, trying `name` and then `fallback`.
bool readFirstCardinal(Display *display, Window window, const char *name, const char *fallback,
                       unsigned long &value) {
    // One object serves both tries, as the second fetch frees what the first one left. When both
    // fail, `value` is untouched and keeps what the caller put in it.
    Property<unsigned long> property(display, window);
    // An empty property has no first item; treat it as missing.
    if ((property.fetch(name, XA_CARDINAL) && property.items > 0) ||
        (property.fetch(fallback, XA_CARDINAL) && property.items > 0)) {
        value = property.data[0];
        return true;
    }
    return false;
}

}  // namespace

template <class T>
Property<T>::Property(Display *display_, Window window_)
    : display(display_), window(window_), data(nullptr), items(0) {}

template <class T>
Property<T>::~Property() {
    release();
}

template <class T>
void Property<T>::release() {
    if (data)
        XFree(data);
    // Cleared so that a second release, from the next fetch or the destructor, doesn't free the
    // same block again.
    data = nullptr;
    items = 0;
}

template <class T>
bool Property<T>::fetch(const char *name, Atom type) {
    release();
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *result = nullptr;
    int status = XGetWindowProperty(display, window, getAtom(display, name), 0, readLength, False, type,
                                    &actualType, &actualFormat, &count, &remaining, &result);
    if (status == Success && actualType == type && actualFormat == formatOf<T>() && result) {
        data = reinterpret_cast<T *>(result);
        items = count;
        // Xlib sign-extends 32-bit items into a 64-bit long; CARDINALs such
        // as 0xFFFFFFFF (all desktops) must keep their value.
        if constexpr (std::is_same_v<T, unsigned long>)
            for (unsigned long i = 0; i < count; ++i)
                data[i] &= 0xFFFFFFFFul;
        return true;
    }
    if (result)
        XFree(result);
    return false;
}

// The member bodies are visible only in this file, and the header declares these two
// instantiations extern. Another T needs a line here, one in the header and a formatOf
// specialisation.
template class Property<unsigned long>;
template class Property<char>;

WindowList getClientList(Display *display) {
    WindowList list;
    Property<unsigned long> property(display, DefaultRootWindow(display));
    // An empty _NET_CLIENT_LIST is a successful read, so it gives an empty list without trying the
    // older hint.
    if (property.fetch("_NET_CLIENT_LIST", XA_WINDOW) ||
        property.fetch("_WIN_CLIENT_LIST", XA_CARDINAL))
        list.assign(property.data, property.data + property.items);
    return list;
}

std::string utf8Text(const char *data, size_t length) {
    std::string_view text(data, strnlen(data, length));
    if (text.size() == size_t(readLength) * 4)
        text = withoutCutCharacter(text);
    return std::string(text);
}

std::string getTitle(Display *display, Window window, bool &latin1) {
    Property<char> property(display, window);
    latin1 = false;
    if (property.fetch("_NET_WM_NAME", getAtom(display, "UTF8_STRING")))
        return utf8Text(property.data, property.items);
    if (property.fetch("WM_NAME", XA_STRING)) {
        latin1 = true;
        return std::string(property.data, strnlen(property.data, property.items));
    }
    return "";
}

std::string getTitle(Display *display, Window window) {
    bool latin1 = false;
    return getTitle(display, window, latin1);
}

unsigned long getDesktop(Display *display, Window window) {
    // This zero is the answer for a window with neither property, because a failed read doesn't
    // write to it.
    unsigned long desktop = 0;
    readFirstCardinal(display, window, "_NET_WM_DESKTOP", "_WIN_WORKSPACE", desktop);
    return desktop;
}

// The order of the list decides: {NORMAL, DOCK} is normal and {DOCK, NORMAL} is hidden. Types
// found in neither group, such as a dialog type, are passed over, so a list of only those, or an
// empty one, counts as normal.
bool isNormalType(Display *display, const Atom *types, size_t count) {
    const Atom normal = getAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL");
    const Atom hidden[] = {
        getAtom(display, "_NET_WM_WINDOW_TYPE_SPLASH"),
        getAtom(display, "_NET_WM_WINDOW_TYPE_DOCK"),
        getAtom(display, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
        getAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP"),
    };
    for (size_t i = 0; i < count; ++i) {
        if (types[i] == normal)
            return true;
        for (Atom h : hidden)
            if (types[i] == h)
                return false;
    }
    return true;
}

bool isNormalWindow(Display *display, Window window) {
    Property<unsigned long> property(display, window);
    if (!property.fetch("_NET_WM_WINDOW_TYPE", XA_ATOM))
        return true;
    return isNormalType(display, property.data, property.items);
}

namespace {

// The window that `name` on `window` names, when it is there and names itself.
bool namesItself(Display *display, Window window, const char *name) {
    Property<unsigned long> onRoot(display, window);
    if (!onRoot.fetch(name, XA_WINDOW) || onRoot.items == 0) {
        // The old hint was often kept as a CARDINAL.
        if (!onRoot.fetch(name, XA_CARDINAL) || onRoot.items == 0)
            return false;
    }
    const Window check = onRoot.data[0];
    Property<unsigned long> onCheck(display, check);
    if ((onCheck.fetch(name, XA_WINDOW) || onCheck.fetch(name, XA_CARDINAL)) &&
        onCheck.items > 0)
        return onCheck.data[0] == check;
    return false;
}

int screenOfRoot(Display *display, Window root) {
    for (int screen = 0; screen < ScreenCount(display); ++screen)
        if (RootWindow(display, screen) == root)
            return screen;
    return DefaultScreen(display);
}

// Whether the manager on `root` lists `name` in _NET_SUPPORTED; `known`
// false when the root has no such list at all.
bool supports(Display *display, Window root, const char *name, bool &known) {
    Property<unsigned long> supported(display, root);
    known = supported.fetch("_NET_SUPPORTED", XA_ATOM);
    const Atom wanted = getAtom(display, name);
    for (unsigned long i = 0; known && i < supported.items; ++i)
        if (supported.data[i] == wanted)
            return true;
    return false;
}

}  // namespace

Window clientWindow(Display *display, Window window) {
    if (window == 0)
        return 0;
    const Atom state = getAtom(display, "WM_STATE");
    // Frames nest a few levels deep; a bound keeps a strange tree cheap.
    std::vector<Window> level{window};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window candidate : level) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char *data = nullptr;
            int status = XGetWindowProperty(display, candidate, state, 0, 0, False,
                                            AnyPropertyType, &type, &format, &items,
                                            &remaining, &data);
            if (data)
                XFree(data);
            if (status == Success && type != None)
                return candidate;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, candidate, &root, &parent, &children, &count))
                continue;
            next.insert(next.end(), children, children + count);
            if (children)
                XFree(children);
        }
        level.swap(next);
    }
    return window;
}

bool windowManagerRuns(Display *display, Window root) {
    if (namesItself(display, root, "_NET_SUPPORTING_WM_CHECK") ||
        namesItself(display, root, "_WIN_SUPPORTING_WM_CHECK"))
        return true;
    const std::string selection = "WM_S" + std::to_string(screenOfRoot(display, root));
    return XGetSelectionOwner(display, getAtom(display, selection.c_str())) != None;
}

void sendClientMessage(Display *display, Window window, const char *name, long data0,
                       long data1, long data2, long data3, long data4, Window root) {
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.display = display;
    event.xclient.window = window;
    event.xclient.message_type = getAtom(display, name);
    event.xclient.format = 32;
    event.xclient.data.l[0] = data0;
    event.xclient.data.l[1] = data1;
    event.xclient.data.l[2] = data2;
    event.xclient.data.l[3] = data3;
    event.xclient.data.l[4] = data4;
    XSendEvent(display, root != None ? root : DefaultRootWindow(display), False,
               SubstructureNotifyMask | SubstructureRedirectMask, &event);
}

void closeWindow(Display *display, Window window, Window root) {
    sendClientMessage(display, window, "_NET_CLOSE_WINDOW", 0, 0, 0, 0, 0, root);
}

void iconifyWindow(Display *display, Window window, int screen) {
    XIconifyWindow(display, window, screen >= 0 ? screen : DefaultScreen(display));
}

void activateWindow(Display *display, Window window) {
    Window root = DefaultRootWindow(display);
    // Read before any message goes out, so the comparison below uses the state from before the
    // activation. If the root tells no current desktop, no switch is asked for.
    unsigned long desktop = getDesktop(display, window);
    unsigned long current = 0;
    if (readFirstCardinal(display, root, "_NET_CURRENT_DESKTOP", "_WIN_WORKSPACE", current) &&
        current != desktop)
        sendClientMessage(display, root, "_NET_CURRENT_DESKTOP", long(desktop), 0, 0, 0, 0);
    sendClientMessage(display, window, "_NET_ACTIVE_WINDOW", 0, 0, 0, 0, 0);
    XMapRaised(display, window);

    // time() counts whole seconds, so the wait lasts between one and two: started at 10.9 the
    // deadline is 12, after 1.1 seconds. When it runs out, the function returns without setting
    // the focus.
    time_t deadline = time(nullptr) + 2;
    while (time(nullptr) < deadline) {
        XWindowAttributes attributes;
        // Fails only when the window is gone and a tolerant error handler runs.
        if (!XGetWindowAttributes(display, window, &attributes))
            return;
        // Focusing a window that isn't viewable is a BadMatch error, hence the polling. The
        // attribute query waits for a reply, so it also pushes out the messages buffered above.
        if (attributes.map_state == IsViewable) {
            XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
            XRaiseWindow(display, window);
            return;
        }
        usleep(1000);
    }
}

void setWindowType(Display *display, Window window, const char *type) {
    // Xlib reads format 32 data as an array of longs, so the atom must be stored in a long-sized
    // variable, not in a 32-bit one.
    unsigned long atom = getAtom(display, type);
    XChangeProperty(display, window, getAtom(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&atom), 1);
}

void toggleState(Display *display, Window window, const char *first, const char *second,
                 Window root) {
    const long toggle = 2;
    sendClientMessage(display, window, "_NET_WM_STATE", toggle, long(getAtom(display, first)),
                      second ? long(getAtom(display, second)) : 0, 0, 0, root);
}

void toggleSticky(Display *display, Window window, Window root) {
    if (root == None)
        root = DefaultRootWindow(display);
    bool known = false;
    if (!supports(display, root, "_NET_WM_STATE_STICKY", known) && known &&
        supports(display, root, "_NET_WM_DESKTOP", known)) {
        const unsigned long all = 0xFFFFFFFFul;
        unsigned long current = 0;
        readFirstCardinal(display, root, "_NET_CURRENT_DESKTOP", "_WIN_WORKSPACE", current);
        const unsigned long target = getDesktop(display, window) == all ? current : all;
        // Source 2: the request stands for the user, as a pager's would.
        sendClientMessage(display, window, "_NET_WM_DESKTOP", long(target), 2, 0, 0, 0, root);
        return;
    }
    toggleState(display, window, "_NET_WM_STATE_STICKY", nullptr, root);
}

}  // namespace WindowManager
}  // namespace Rondure
