// Programs started from the ring carry startup notification: under openbox,
// one that maps its window late does not take the focus from the window the
// user has moved to and types in meanwhile.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "ClientWindow.h"
#include "Connection.h"
#include "Input.h"
#include "SequenceMonitor.h"
#include "Wait.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>

using namespace RondureTest;

namespace {

// A window the user types in, which publishes the time of each key it gets
// as _NET_WM_USER_TIME, as toolkits do: that is how the window manager
// learns that the user works there.
class TypingWindow {
public:
    explicit TypingWindow(const char *title) {
        ClientOptions options;
        options.title = title;
        options.width = 300;
        options.height = 200;
        client = std::make_unique<ClientWindow>(options);
        Display *d = client->display();
        XSelectInput(d, client->id(), KeyPressMask);
        clock = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d, clock, PropertyChangeMask);
        XSync(d, False);
    }
    Window id() const { return client->id(); }
    // Keys that reached the window since the last call.
    int pump() {
        Display *d = client->display();
        int keys = 0;
        XSync(d, False);
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type != KeyPress)
                continue;
            ++keys;
            unsigned long time = event.xkey.time;
            // openbox takes a user time only from a change made after it:
            // XTest is quicker than a millisecond.
            while (serverTime() <= time) {
            }
            XChangeProperty(d, client->id(), XInternAtom(d, "_NET_WM_USER_TIME", False),
                            XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&time), 1);
        }
        // Done at the server before anything the test does next.
        XSync(d, False);
        return keys;
    }

private:
    // The server's time, read from a property change on a window of its own.
    Time serverTime() {
        Display *d = client->display();
        XChangeProperty(d, clock, XInternAtom(d, "RONDURE_TEST_CLOCK", False), XA_CARDINAL, 32,
                        PropModeReplace, nullptr, 0);
        XEvent event;
        XWindowEvent(d, clock, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    std::unique_ptr<ClientWindow> client;
    Window clock = 0;
};

// The pointer to the middle of a client, wherever the manager placed it.
void pointInto(Display *display, Window window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);
    movePointer(display, x, y);
}

Window focusOf(Display *display) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

// A key into the focused window at a typist's pace: openbox compares each
// user time it reads with the change it was told of, so a value that has
// moved on again meanwhile would not count.
class Typist {
public:
    Typist(Display *display_, TypingWindow &window_) : display(display_), window(window_) {}
    void type() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(100))
            return;
        last = now;
        typeKey(display, "a");
        keys += window.pump();
    }
    int keys = 0;

private:
    Display *display;
    TypingWindow &window;
    std::chrono::steady_clock::time_point last{};
};

struct Outcome {
    Window late = 0;
    Window active = 0;
    Window focus = 0;
    int keysAfterMap = 0;  // of three typed once the late window is managed
};

// Launches the late client from the ring over window `first`, clicks into
// the typing window and types there, lets the late window map, and reads
// where the focus is once it is managed.
Outcome launchLateAndTypeElsewhere(bool withStartupId) {
    // The packaged configuration: a click focuses the window under it.
    XServerOptions serverOptions;
    serverOptions.windowManager = true;
    serverOptions.windowManagerKind = WindowManagerKind::OpenboxDefaults;
    XServer server(serverOptions);
    Display *display = server.display();
    TempDir dir;
    const std::string ready = dir.file("ready"), idFile = dir.file("late");
    ClientOptions options;
    options.title = "first";
    options.width = 400;
    options.height = 300;
    ClientWindow first(options);
    TypingWindow typing("typing");
    const std::string command = std::string("exec ") + LATE_CLIENT_BINARY + " " + ready + " " +
                                idFile + (withStartupId ? "" : " --no-startup-id");
    Daemon daemon(server, dir,
                  "trigger button 3\nbutton 1 Launch\nmenu\nicon late \"" + command + "\"\nend\n");
    // Launched over the first window, the one in use.
    pointInto(display, first.id());
    clickButton(display, 1);
    EXPECT_TRUE(waitFor([&] { return activeWindow(display) == first.id(); }));
    clickButton(display, 3);
    EXPECT_TRUE(daemon.waitOpened());
    int x = 0, y = 0;
    daemon.position(x, y);
    movePointer(display, x + 128 + 60, y + 128);  // right of the centre: the only item
    steadyRing(display, daemon);
    clickButton(display, 1);
    EXPECT_TRUE(daemon.waitClosed());
    // Meanwhile the user moves to the other window and types there.
    pointInto(display, typing.id());
    clickButton(display, 1);
    EXPECT_TRUE(waitFor([&] { return activeWindow(display) == typing.id(); }));
    Outcome outcome;
    // The late client is the daemon's child, not the test's.
    long latePid = 0;
    struct EndLate {
        long &pid;
        ~EndLate() {
            if (pid > 0)
                kill(pid_t(pid), SIGTERM);
        }
    } endLate{latePid};
    Typist typist(display, typing);
    EXPECT_TRUE(waitFor([&] {
        typist.type();
        return typist.keys >= 3;
    }));
    writeFile(ready, "");
    // The user goes on typing while the window comes up.
    EXPECT_TRUE(waitFor([&] {
        typist.type();
        std::istringstream text(readFile(idFile));
        text >> std::hex >> outcome.late >> std::dec >> latePid;
        return outcome.late && isManaged(display, outcome.late);
    }, 10.0));
    // openbox decides the focus when it manages the window; keys typed now
    // show where the focus went.
    const int before = typist.keys;
    waitFor([&] {
        typist.type();
        return typist.keys >= before + 3;
    }, 1.0);
    outcome.keysAfterMap = typist.keys - before;
    XSync(display, False);
    outcome.active = activeWindow(display);
    outcome.focus = focusOf(display);
    return outcome;
}

}  // namespace

TEST(StartupFocus, ALateWindowDoesNotTakeTheFocusFromTheWindowInUse) {
    Outcome outcome = launchLateAndTypeElsewhere(true);
    ASSERT_NE(outcome.late, 0u);
    EXPECT_NE(outcome.active, outcome.late);
    EXPECT_NE(outcome.focus, outcome.late);
    EXPECT_EQ(outcome.keysAfterMap, 3);
}

// The same window without the startup id takes the focus: what the
// notification prevents, shown on this openbox.
TEST(StartupFocus, WithoutTheStartupIdTheLateWindowTakesIt) {
    Outcome outcome = launchLateAndTypeElsewhere(false);
    ASSERT_NE(outcome.late, 0u);
    EXPECT_EQ(outcome.active, outcome.late);
    EXPECT_EQ(outcome.keysAfterMap, 0);
}

// A command that opens no window ends its sequence as soon as its shell
// ends (the daemon hears of it through SIGCHLD), so that no busy pointer
// waits for a window that never comes.
TEST(StartupFocus, ACommandThatMapsNothingEndsItsSequenceWithItsShell) {
    XServer server(XServerOptions{true});
    Display *display = server.display();
    TempDir dir;
    Connection watching;
    SequenceMonitor monitor(watching);
    Daemon daemon(server, dir,
                  "trigger button 3\nbutton 1 Launch\nmenu\nicon quick \"true\"\nend\n");
    movePointer(display, 500, 400);
    clickButton(display, 3);
    ASSERT_TRUE(daemon.waitOpened());
    int x = 0, y = 0;
    daemon.position(x, y);
    movePointer(display, x + 128 + 60, y + 128);
    steadyRing(display, daemon);
    clickButton(display, 1);
    ASSERT_TRUE(waitFor([&] {
        monitor.pump();
        return monitor.begun.size() == 1;
    }));
    const std::string id = monitor.begun.begin()->first;
    EXPECT_EQ(monitor.begun[id], "quick");
    EXPECT_TRUE(waitFor([&] {
        monitor.pump();
        return monitor.hasEnded(id);
    }, 5.0));
}
