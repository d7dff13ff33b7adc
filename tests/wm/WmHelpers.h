// Helpers of the wm and ctl tests: raw property writes, a stand-in window
// manager that records client messages, and a readiness probe for openbox.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ClientWindow.h"
#include "Wait.h"
#include "XServer.h"

namespace WmTest {

inline Atom atom(Display *d, const char *name) { return XInternAtom(d, name, False); }

inline void setLongs(Display *d, Window w, const char *name, Atom type,
                     const std::vector<unsigned long> &values) {
    XChangeProperty(d, w, atom(d, name), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(values.data()), int(values.size()));
    XSync(d, False);
}

inline void setText(Display *d, Window w, const char *name, Atom type, const std::string &text,
                    int format = 8) {
    XChangeProperty(d, w, atom(d, name), type, format, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(text.data()),
                    int(text.size() / unsigned(format / 8)));
    XSync(d, False);
}

// An unmapped top-level window of the test's own, a stand-in for a client.
inline Window plainWindow(Display *d) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XSync(d, False);
    return w;
}

struct Message {
    std::string name;
    Window window;
    bool sent;
    int format;
    long data[5];
};

// Takes the window manager's place on a root (the default one unless given),
// so that every request a program sends to the manager there arrives here
// and nowhere else; it announces itself through _NET_SUPPORTING_WM_CHECK.
class FakeManager {
public:
    explicit FakeManager(Display *d, Window root = None) : display(d) {
        if (root == None)
            root = DefaultRootWindow(d);
        XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
        Window check = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
        setLongs(d, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {check});
        setLongs(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {check});
    }
    FakeManager(const FakeManager &) = delete;
    FakeManager &operator=(const FakeManager &) = delete;

    // The client messages that arrived since the last call, in order.
    std::vector<Message> messages() {
        std::vector<Message> seen;
        XSync(display, False);
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type != ClientMessage)
                continue;
            char *name = XGetAtomName(display, e.xclient.message_type);
            Message m{name, e.xclient.window, e.xclient.send_event != 0, e.xclient.format, {}};
            XFree(name);
            for (int i = 0; i < 5; ++i)
                m.data[i] = e.xclient.data.l[i];
            seen.push_back(m);
        }
        return seen;
    }

private:
    Display *display;
};

// A private server whose openbox is ready to manage windows.
class ManagedServer : public RondureTest::XServer {
public:
    explicit ManagedServer(RondureTest::XServerOptions options = {})
        : XServer(withManager(options)) {}

private:
    static RondureTest::XServerOptions withManager(RondureTest::XServerOptions options) {
        options.windowManager = true;
        return options;
    }
};

}  // namespace WmTest
