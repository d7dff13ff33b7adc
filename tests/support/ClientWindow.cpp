// Test client windows with chosen titles, classes, types and desktops.
#include "ClientWindow.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <stdexcept>

#include "Wait.h"

namespace RondureTest {

namespace {

// Creates test windows on connections of their own and reads window properties back as plain
// values. The ClientWindow constructor sets the chosen properties, maps the window and, if asked,
// polls until it is managed, so that the test can use it straight away. Its setters end in
// XSync(), so a query from another connection sees the change once they return. The free functions
// work on whatever display they are given and report a missing property as an empty list or -1.
// Atoms are created when the server does not know the name yet.
Atom atom(Display *d, const char *name) { return XInternAtom(d, name, False); }

}  // namespace

std::vector<Window> clientList(Display *display) {
    std::vector<Window> result;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    // A missing property is no error: the call succeeds with format 0 and no data, and the list
    // stays empty. The length limit counts 32-bit units, so up to 65536 ids are read.
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom(display, "_NET_CLIENT_LIST"),
                           0, 65536, False, XA_WINDOW, &type, &format, &items, &after,
                           &data) == Success &&
        data && format == 32) {
        // Xlib returns format 32 items as longs, whatever the size of a long, so the buffer must
        // be stepped through in that type.
        auto *ids = reinterpret_cast<unsigned long *>(data);
        result.assign(ids, ids + items);
    }
    if (data)
        XFree(data);
    return result;
}

bool isManaged(Display *display, Window window) {
    auto list = clientList(display);
    return std::find(list.begin(), list.end(), window) != list.end();
}

long cardinalProperty(Display *display, Window window, const char *name) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    long value = -1;
    // When the property is missing or has another type the call still succeeds but returns no
    // items, so the count is tested and -1 stays.
    if (XGetWindowProperty(display, window, atom(display, name), 0, 1, False, XA_CARDINAL, &type,
                           &format, &items, &after, &data) == Success &&
        data && items > 0)
        value = long(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return value;
}

Window topLevelOf(Display *display, Window window) {
    Window root = DefaultRootWindow(display);
    // Climbs until the parent is the root: a window inside a manager's frame gives the frame, one
    // without a frame gives itself. A failed query gives 0.
    for (;;) {
        Window rootReturn, parent, *children = nullptr;
        unsigned int count;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            return 0;
        // The server's list of children is allocated anew at each level and is not needed, just
        // the parent.
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

long currentDesktop(Display *display) {
    return cardinalProperty(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP");
}

bool switchDesktop(Display *display, long desktop) {
    // This is a request to the window manager: it goes to the root window with the substructure
    // masks, under which the manager receives it.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = DefaultRootWindow(display);
    event.xclient.message_type = atom(display, "_NET_CURRENT_DESKTOP");
    event.xclient.format = 32;
    event.xclient.data.l[0] = desktop;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    // The property changes when the manager has acted, so success is read from there. With no
    // manager, false comes back after the wait, unless that desktop was already current.
    return waitFor([&] { return currentDesktop(display) == desktop; });
}

std::vector<std::string> atomListProperty(Display *display, Window window, const char *name) {
    std::vector<std::string> names;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    // Reads up to 1024 atoms and keeps their order.
    if (XGetWindowProperty(display, window, atom(display, name), 0, 1024, False, XA_ATOM, &type,
                           &format, &items, &after, &data) == Success &&
        data) {
        auto *atoms = reinterpret_cast<unsigned long *>(data);
        for (unsigned long i = 0; i < items; ++i) {
            // One round trip for each atom. An atom without a name adds "", so positions still
            // match the property.
            char *n = XGetAtomName(display, Atom(atoms[i]));
            names.emplace_back(n ? n : "");
            if (n)
                XFree(n);
        }
    }
    if (data)
        XFree(data);
    return names;
}

ClientWindow::ClientWindow(const ClientOptions &o) {
    // A null name means the DISPLAY variable, which has to point to the test server by now.
    connection = XOpenDisplay(nullptr);
    if (!connection)
        throw std::runtime_error("client cannot open the test display");
    XSetWindowAttributes attributes{};
    attributes.background_pixel = o.background;
    // Mapping and property events are selected, so they collect in this connection's queue until
    // deleteRequested() reads them.
    attributes.event_mask = StructureNotifyMask | PropertyChangeMask;
    window = XCreateWindow(connection, DefaultRootWindow(connection), o.x, o.y, o.width, o.height,
                           0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWEventMask, &attributes);
    // The older and the newer title property are switched separately, so a test can have a window
    // with both, either or neither.
    if (o.wmName)
        XChangeProperty(connection, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(o.title.data()),
                        int(o.title.size()));
    if (o.netName)
        XChangeProperty(connection, window, atom(connection, "_NET_WM_NAME"),
                        atom(connection, "UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(o.title.data()),
                        int(o.title.size()));
    if (o.classHint) {
        XClassHint hint;
        // XClassHint wants writable char pointers, so local copies are made; they have to live
        // until the call below returns.
        std::string instance = o.instance, className = o.className;
        hint.res_name = instance.data();
        hint.res_class = className.data();
        XSetClassHint(connection, window, &hint);
    }
    if (!o.type.empty()) {
        // An Atom is as wide as a long, which is what format 32 needs, so its address can be
        // passed as an array of one.
        Atom t = atom(connection, o.type.c_str());
        XChangeProperty(connection, window, atom(connection, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&t), 1);
    }
    if (!o.states.empty()) {
        std::vector<Atom> atoms;
        for (const std::string &name : o.states)
            atoms.push_back(atom(connection, name.c_str()));
        XChangeProperty(connection, window, atom(connection, "_NET_WM_STATE"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(atoms.data()),
                        int(atoms.size()));
    }
    // A negative desktop writes no property. The value is copied into a long because Xlib reads a
    // whole long for a format 32 item.
    if (o.desktop >= 0) {
        long d = o.desktop;
        XChangeProperty(connection, window, atom(connection, "_NET_WM_DESKTOP"), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&d), 1);
    }
    if (!o.icon.empty())
        XChangeProperty(connection, window, atom(connection, "_NET_WM_ICON"), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(o.icon.data()),
                        int(o.icon.size()));
    // A window that lists this protocol is asked to close by a message, which deleteRequested()
    // looks for.
    if (o.deleteProtocol) {
        Atom del = atom(connection, "WM_DELETE_WINDOW");
        XSetWMProtocols(connection, window, &del, 1);
    }
    // Mapped after all properties are set, since a manager reads them when it takes the window
    // over.
    if (o.map)
        XMapWindow(connection, window);
    XSync(connection, False);
    if (o.map && o.waitManaged) {
        bool ok = waitFor([&] {
            // Without a window manager, being mapped is all we can wait for.
            if (XGetSelectionOwner(connection, atom(connection, "WM_S0")) == None)
                return viewable();
            return isManaged(connection, window);
        }, 10.0);
        if (!ok)
            throw std::runtime_error("client window was not managed in time: " + o.title);
    }
}

ClientWindow::~ClientWindow() {
    // The server destroys the connection's windows when it closes, so a window still there needs
    // no call of its own.
    if (connection)
        XCloseDisplay(connection);
}

void ClientWindow::destroy() {
    // Setting the window to None below makes a second call harmless and lets viewable() answer
    // false without asking the server.
    if (window != None) {
        XDestroyWindow(connection, window);
        XSync(connection, False);
        window = None;
    }
}

bool ClientWindow::viewable() {
    XWindowAttributes a;
    if (window == None || !XGetWindowAttributes(connection, window, &a))
        return false;
    // Stricter than being mapped: a window that is mapped inside an unmapped frame gives false.
    return a.map_state == IsViewable;
}

bool ClientWindow::deleteRequested() {
    Atom protocols = atom(connection, "WM_PROTOCOLS");
    Atom del = atom(connection, "WM_DELETE_WINDOW");
    // Empties the queue without blocking, and events other than the delete message are dropped.
    // The flag stays set, so once a request has been seen later calls return true as well.
    while (XPending(connection)) {
        XEvent e;
        XNextEvent(connection, &e);
        if (e.type == ClientMessage && e.xclient.message_type == protocols &&
            Atom(e.xclient.data.l[0]) == del)
            deleteSeen = true;
    }
    return deleteSeen;
}

void ClientWindow::setTitle(const std::string &title) {
    // Writes both title properties, even when the window was created with just one of them or with
    // none.
    XChangeProperty(connection, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title.data()), int(title.size()));
    XChangeProperty(connection, window, atom(connection, "_NET_WM_NAME"),
                    atom(connection, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title.data()), int(title.size()));
    XSync(connection, False);
}

void ClientWindow::setIcon(const std::vector<unsigned long> &icon) {
    // An empty vector leaves an icon property with no items; it does not remove the property.
    XChangeProperty(connection, window, atom(connection, "_NET_WM_ICON"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(icon.data()),
                    int(icon.size()));
    XSync(connection, False);
}

}  // namespace RondureTest
