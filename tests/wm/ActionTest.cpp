// Changing side of the WM functions: the client messages as a window manager
// receives them, and their effect under openbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include <X11/Xutil.h>

#include "ClientWindow.h"
#include "WmHelpers.h"
#include "Wait.h"
#include "XServer.h"
#include "wm/WindowManager.h"

using namespace RondureTest;
using namespace WmTest;
namespace WM = Rondure::WindowManager;

namespace {

using Connection = std::unique_ptr<Display, int (*)(Display *)>;

// A null name makes Xlib take the display from DISPLAY, so the test's server has to be up and
// named there first. The result is a second client beside the test's own connection: what it sends
// sits in its own buffer until it is synced or flushed, and only then can the test see an effect.
Connection openProgram() { return Connection(XOpenDisplay(nullptr), XCloseDisplay); }

// The sync makes sure the server has handled the map before another connection asks about the
// window. It has to run before a FakeManager exists, since that one holds map requests back and
// the window would stay unmapped.
Window mappedWindow(Display *d) {
    Window w = plainWindow(d);
    XMapWindow(d, w);
    XSync(d, False);
    return w;
}

Window focused(Display *d) {
    Window w;
    int revert;
    XGetInputFocus(d, &w, &revert);
    return w;
}

// A property that is absent and one that holds no items both give None, so callers can poll this
// while the manager has yet to write it.
Window activeWindow(Display *d) {
    WM::Property<unsigned long> active(d, DefaultRootWindow(d));
    return active.fetch("_NET_ACTIVE_WINDOW", XA_WINDOW) && active.items ? active.data[0] : None;
}

}  // namespace

// A window without a desktop property counts as being on desktop 0, which is why it causes a
// switch while 2 is current. When the root names no current desktop there is nothing to compare
// with, and only the activation is sent.
TEST(ActivateWindow, SwitchesDesktopOnlyWhenItDiffers) {
    XServer server;
    Display *d = server.display();
    Window root = server.root();
    struct Case {
        const char *what;
        std::vector<unsigned long> windowDesktop;  // empty: no property
        const char *rootProperty;                  // null: none
        unsigned long current;
        bool switches;
        // Read only when switches is true; the 0 in the other rows is filler.
        long target;
    } cases[] = {
        {"another desktop", {1}, "_NET_CURRENT_DESKTOP", 3, true, 1},
        {"no desktop property while 2 is current", {}, "_NET_CURRENT_DESKTOP", 2, true, 0},
        {"all desktops while 0 is current", {0xFFFFFFFF}, "_NET_CURRENT_DESKTOP", 0, true,
         0xFFFFFFFF},
        {"same desktop", {2}, "_NET_CURRENT_DESKTOP", 2, false, 0},
        {"old workspace hint", {}, "_WIN_WORKSPACE", 1, true, 0},
        {"root without a current desktop", {3}, nullptr, 0, false, 0},
    };
    // One window for each case, so focus left behind by one case cannot satisfy the check of the
    // next.
    std::vector<Window> windows;
    for (size_t i = 0; i < std::size(cases); ++i)
        windows.push_back(mappedWindow(d));
    FakeManager manager(d);
    Connection program = openProgram();

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        Window w = windows[i];
        // Both hints go, because the root is shared and a value from the case before would
        // otherwise decide this one.
        XDeleteProperty(d, root, atom(d, "_NET_CURRENT_DESKTOP"));
        XDeleteProperty(d, root, atom(d, "_WIN_WORKSPACE"));
        if (c.rootProperty)
            setLongs(d, root, c.rootProperty, XA_CARDINAL, {c.current});
        if (!c.windowDesktop.empty())
            setLongs(d, w, "_NET_WM_DESKTOP", XA_CARDINAL, c.windowDesktop);

        WM::activateWindow(program.get(), w);
        // The round trip ensures the server has handled everything activateWindow sent before the
        // messages are collected.
        XSync(program.get(), False);

        std::vector<Message> seen = manager.messages();
        // Stops the test on a wrong count, as the checks below index the first and last message.
        ASSERT_EQ(seen.size(), c.switches ? 2u : 1u);
        if (c.switches) {
            EXPECT_EQ(seen[0].name, "_NET_CURRENT_DESKTOP");
            EXPECT_EQ(seen[0].window, root);
            // Message words are 32 bits wide and come back sign-extended where long has 64:
            // 0xFFFFFFFF arrives as -1, and the mask turns it into 4294967295 again, equal to the
            // target.
            EXPECT_EQ(seen[0].data[0] & 0xFFFFFFFFl, c.target);
        }
        EXPECT_EQ(seen.back().name, "_NET_ACTIVE_WINDOW");
        EXPECT_EQ(seen.back().window, w);
        for (long word : seen.back().data)
            EXPECT_EQ(word, 0);
        EXPECT_EQ(focused(d), w);
    }
}

TEST(ActivateWindow, GivesUpOnAWindowThatStaysUnmapped) {
    XServer server;
    Display *d = server.display();
    Window before = mappedWindow(d);
    XSetInputFocus(d, before, RevertToPointerRoot, CurrentTime);
    Window refused = plainWindow(d);
    FakeManager manager(d);  // takes the map request and never maps
    Connection program = openProgram();

    auto start = std::chrono::steady_clock::now();
    WM::activateWindow(program.get(), refused);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that the call waits for the window to become viewable, the upper one
    // that the wait ends; the gap leaves room for a slow machine.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 3.0);
    // Any focus request still buffered would be handled here, so the unchanged focus below means
    // that none was made.
    XSync(program.get(), False);
    EXPECT_EQ(focused(d), before);
}

TEST(ClientMessages, CloseIconifyAndStateTogglesReachTheRoot) {
    XServer server;
    Display *d = server.display();
    Window w = mappedWindow(d);
    FakeManager manager(d);
    Connection program = openProgram();
    Display *p = program.get();
    // Atoms belong to the server, not to a connection, so values looked up on the test's
    // connection also match what the program sends.
    const long sticky = long(atom(d, "_NET_WM_STATE_STICKY"));
    const long vert = long(atom(d, "_NET_WM_STATE_MAXIMIZED_VERT"));
    const long horz = long(atom(d, "_NET_WM_STATE_MAXIMIZED_HORZ"));

    WM::closeWindow(p, w);
    WM::iconifyWindow(p, w);
    WM::toggleState(p, w, "_NET_WM_STATE_STICKY");
    WM::toggleState(p, w, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    WM::sendClientMessage(p, w, "RONDURE_TEST", 1, 2, 3, 4, 5);
    // One sync covers all five calls: requests of one connection are handled in order, so the
    // messages line up with the table below.
    XSync(p, False);

    std::vector<Message> seen = manager.messages();
    ASSERT_EQ(seen.size(), 5u);
    // In _NET_WM_STATE the first word 2 means toggle, followed by one or two state atoms; with a
    // single state the third word stays 0.
    struct Expected {
        const char *name;
        long data[5];
    } expected[] = {
        {"_NET_CLOSE_WINDOW", {0, 0, 0, 0, 0}},
        {"WM_CHANGE_STATE", {IconicState, 0, 0, 0, 0}},
        {"_NET_WM_STATE", {2, sticky, 0, 0, 0}},
        {"_NET_WM_STATE", {2, vert, horz, 0, 0}},
        {"RONDURE_TEST", {1, 2, 3, 4, 5}},
    };
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_TRUE(seen[i].sent);
        EXPECT_EQ(seen[i].format, 32);
        EXPECT_EQ(seen[i].name, expected[i].name);
        EXPECT_EQ(seen[i].window, w);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(seen[i].data[k], expected[i].data[k]) << "data word " << k;
    }
}

TEST(SetWindowType, ReplacesTheTypeList) {
    XServer server;
    Display *d = server.display();
    Window w = plainWindow(d);
    // Starts with two types, so a call that appended or changed only the first entry would fail
    // the exact comparison.
    setLongs(d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM,
             {atom(d, "_NET_WM_WINDOW_TYPE_DIALOG"), atom(d, "_NET_WM_WINDOW_TYPE_NORMAL")});
    WM::setWindowType(d, w, "_NET_WM_WINDOW_TYPE_DOCK");
    XSync(d, False);
    EXPECT_EQ(atomListProperty(d, w, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DOCK"});
    EXPECT_FALSE(WM::isNormalWindow(d, w));
}

TEST(Openbox, ListTitlesDesktopsAndTypesOfManagedWindows) {
    ManagedServer server;
    Display *d = server.display();
    ClientOptions o;
    o.title = "editor";
    o.desktop = 1;
    ClientWindow editor(o);
    // The options object is reused, so whatever is not set again carries over: the dialog also
    // gets desktop -1.
    o.title = "panel";
    o.desktop = -1;
    o.type = "_NET_WM_WINDOW_TYPE_DOCK";
    ClientWindow panel(o);
    o.title = "dialog";
    o.type = "_NET_WM_WINDOW_TYPE_DIALOG";
    ClientWindow dialog(o);

    WM::WindowList list = WM::getClientList(d);
    // Compares order as well as content with the list the test helper reads.
    EXPECT_EQ(std::vector<Window>(list.begin(), list.end()), clientList(d));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(WM::getTitle(d, editor.id()), "editor");
    EXPECT_EQ(WM::getDesktop(d, editor.id()), 1u);
    EXPECT_TRUE(WM::isNormalWindow(d, editor.id()));
    EXPECT_FALSE(WM::isNormalWindow(d, panel.id()));
    EXPECT_TRUE(WM::isNormalWindow(d, dialog.id()));
}

TEST(Openbox, ActivateSwitchesToTheWindowsDesktopAndFocusesIt) {
    ManagedServer server;
    Display *d = server.display();
    ClientOptions o;
    o.title = "here";
    ClientWindow here(o);
    o.title = "elsewhere";
    o.desktop = 2;
    ClientWindow elsewhere(o);
    // Openbox must have moved the window off the current desktop first, or the activation would
    // have nothing to switch.
    ASSERT_TRUE(waitFor([&] { return !elsewhere.viewable(); }));
    ASSERT_EQ(cardinalProperty(d, server.root(), "_NET_CURRENT_DESKTOP"), 0);

    Connection program = openProgram();
    WM::activateWindow(program.get(), elsewhere.id());
    XSync(program.get(), False);
    // Neither this nor the next check polls: the sync waits for the server, not for openbox, so
    // activateWindow itself must have waited for the window to show.
    EXPECT_EQ(cardinalProperty(d, server.root(), "_NET_CURRENT_DESKTOP"), 2);
    EXPECT_TRUE(elsewhere.viewable());
    // Openbox may publish the active window later than it maps it, hence the polling here.
    EXPECT_TRUE(waitFor([&] { return activeWindow(d) == elsewhere.id(); }))
        << "active window: 0x" << std::hex << activeWindow(d);
}

TEST(Openbox, IconifyThenActivateBringsTheWindowBack) {
    ManagedServer server;
    Display *d = server.display();
    ClientWindow window;
    Connection program = openProgram();

    WM::iconifyWindow(program.get(), window.id());
    // The wait below talks over other connections, so without a flush the request could stay in
    // this one's buffer.
    XFlush(program.get());
    auto hidden = [&] {
        auto states = atomListProperty(d, window.id(), "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), "_NET_WM_STATE_HIDDEN") != states.end();
    };
    // The state property and the unmapping are separate changes that may arrive in either order,
    // so both are awaited before activating.
    ASSERT_TRUE(waitFor([&] { return hidden() && !window.viewable(); }));

    WM::activateWindow(program.get(), window.id());
    XSync(program.get(), False);
    EXPECT_TRUE(window.viewable());
    EXPECT_TRUE(waitFor([&] { return !hidden(); }));
}

TEST(Openbox, CloseAsksTheClientToDelete) {
    ManagedServer server;
    ClientWindow window;
    Connection program = openProgram();
    WM::closeWindow(program.get(), window.id());
    XFlush(program.get());
    // Polled because the request travels through openbox to the client before it counts as
    // received.
    EXPECT_TRUE(waitFor([&] { return window.deleteRequested(); }));
}
