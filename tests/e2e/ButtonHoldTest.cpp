// Hold-to-open buttons under openbox: a client that records its button
// events gets the short clicks, a hold or a drag opens the ring instead.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "ChildProcess.h"
#include "ClientWindow.h"
#include "Grabs.h"
#include "Input.h"
#include "Wait.h"

#include <csignal>
#include <sys/stat.h>

#include <memory>
#include <sstream>
#include <vector>

using namespace RondureTest;

namespace {

const char *const launcherNames[] = {"red", "green", "blue", "yellow"};
const uint32_t launcherColours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00};

// One button event as the client saw it.
struct Seen {
    int type;
    unsigned int button;
    int x, y;
    unsigned int modifiers;  // the state without the buttons
    Time time;
};

// A client window as big as a text field that keeps its button events.
class Recorder {
public:
    Recorder() {
        ClientOptions options;
        options.title = "field";
        options.instance = "field";
        options.x = 200;
        options.y = 200;
        options.width = 400;
        options.height = 200;
        client = std::make_unique<ClientWindow>(options);
        XSelectInput(client->display(), client->id(),
                     ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
        XSync(client->display(), False);
    }
    // Everything that came so far.
    const std::vector<Seen> &events() {
        Display *display = client->display();
        XSync(display, False);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ButtonPress || event.type == ButtonRelease)
                seen.push_back({event.type, event.xbutton.button, event.xbutton.x,
                                event.xbutton.y, event.xbutton.state & 0xff, event.xbutton.time});
        }
        return seen;
    }
    bool waitForEvents(size_t count) {
        return waitFor([&] { return events().size() >= count; });
    }
    // A root position inside the window, wherever the manager put it.
    void inside(int &rootX, int &rootY) const {
        Window child;
        XTranslateCoordinates(client->display(), client->id(),
                              DefaultRootWindow(client->display()), 150, 80, &rootX, &rootY,
                              &child);
    }
    // Where a root position lies in the window.
    void inWindow(int rootX, int rootY, int &x, int &y) const {
        Window child;
        XTranslateCoordinates(client->display(), DefaultRootWindow(client->display()),
                              client->id(), rootX, rootY, &x, &y, &child);
    }

private:
    std::unique_ptr<ClientWindow> client;
    std::vector<Seen> seen;
};

std::string describe(const std::vector<Seen> &events) {
    std::ostringstream out;
    for (const Seen &e : events)
        out << (e.type == ButtonPress ? "press " : "release ") << e.button << " at " << e.x << ","
            << e.y << " mods " << e.modifiers << "; ";
    return out.str();
}

class ButtonHold : public ::testing::Test {
protected:
    ButtonHold() : server(XServerOptions{true}) {
        icons = dir.path() + "/icons/";
        mkdir(icons.c_str(), 0755);
        for (int i = 0; i < 4; ++i)
            writeIcon(icons + launcherNames[i] + ".png", 64, 0xff000000 | launcherColours[i]);
    }
    void start(const std::string &lines) {
        std::string menu = "menu\n";
        for (const char *name : launcherNames)
            menu += std::string("icon ") + name + " \"echo " + name + " >> " +
                    dir.file("launched") + "\"\n";
        daemon = std::make_unique<Daemon>(server, dir,
                                          "path " + icons + "\n" + lines + "\n" + menu + "end\n");
    }
    void TearDown() override {
        if (daemon)
            expectHealthyStop(*daemon);
    }
    Display *display() const { return server.display(); }
    // Once the daemon is back in its wait, without a time-out.
    bool settled() {
        return waitFor([&] { return !daemon->mapped() && daemon->idle(); });
    }

    XServer server;
    TempDir dir;
    std::string icons;
    std::unique_ptr<Daemon> daemon;
};

TEST_F(ButtonHold, AShortClickReachesTheWindowBelowAsItWasMade) {
    const struct {
        const char *trigger;
        unsigned int button;
        const char *modifierKey;
        unsigned int modifiers;
        // Let go of the modifier before the daemon passes the click on (it
        // is stopped meanwhile); otherwise it is held until the click came.
        bool modifierFirst;
        int slip;  // pixels the pointer moves between press and release
    } cases[] = {
        {"trigger button-hold 3", 3, nullptr, 0, false, 0},
        {"trigger button-hold 1", 1, nullptr, 0, false, 3},
        {"trigger button-hold Control 3 500", 3, "Control_L", ControlMask, false, 0},
        {"trigger button-hold Control 3", 3, "Control_L", ControlMask, true, 0},
    };
    Recorder field;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.trigger) + (c.modifierFirst ? ", modifier let go first" : ""));
        start(std::string(c.trigger) + "\nbutton 3 Launch\n");
        const size_t before = field.events().size();
        int rootX, rootY;
        field.inside(rootX, rootY);
        movePointer(display(), rootX, rootY);
        if (c.modifierKey)
            pressKey(display(), c.modifierKey);
        pressButton(display(), c.button);
        if (c.slip)
            movePointer(display(), rootX + c.slip, rootY);
        if (c.modifierFirst) {
            ASSERT_TRUE(waitFor([&] { return sleepsWithTimeout(daemon->pid()); }));
            kill(daemon->pid(), SIGSTOP);
            releaseButton(display(), c.button);
            releaseKey(display(), c.modifierKey);
            kill(daemon->pid(), SIGCONT);
        } else {
            releaseButton(display(), c.button);
        }
        ASSERT_TRUE(field.waitForEvents(before + 2)) << describe(field.events());
        if (c.modifierKey && !c.modifierFirst)
            releaseKey(display(), c.modifierKey);
        EXPECT_TRUE(settled());
        EXPECT_EQ(readFile(dir.file("launched")), "");
        const std::vector<Seen> &events = field.events();
        ASSERT_EQ(events.size(), before + 2) << describe(events);
        int x, y;
        field.inWindow(rootX, rootY, x, y);
        for (size_t i = before; i < events.size(); ++i) {
            const bool press = i == before;
            EXPECT_EQ(events[i].type, press ? ButtonPress : ButtonRelease);
            EXPECT_EQ(events[i].button, c.button);
            EXPECT_EQ(events[i].x, press ? x : x + c.slip);
            EXPECT_EQ(events[i].y, y);
            EXPECT_EQ(events[i].modifiers, c.modifiers);
        }
        EXPECT_EQ(daemon->stop(), 0) << daemon->err();
        daemon.reset();
    }
}

TEST_F(ButtonHold, ADoubleClickArrivesAsTwoClicks) {
    Recorder field;
    start("trigger button-hold 1\nbutton 1 Launch\n");
    int rootX, rootY;
    field.inside(rootX, rootY);
    movePointer(display(), rootX, rootY);
    for (bool heldUp : {false, true}) {
        SCOPED_TRACE(heldUp ? "the daemon held up between the clicks" : "at a hand's pace");
        const size_t before = field.events().size();
        if (heldUp) {
            // Stopped while it waits on the first press, the daemon finds the
            // first release and the whole second click (caught by its grab
            // again) queued when it goes on.
            pressButton(display(), 1);
            ASSERT_TRUE(waitFor([&] { return sleepsWithTimeout(daemon->pid()); }));
            kill(daemon->pid(), SIGSTOP);
            releaseButton(display(), 1);
            clickButton(display(), 1);
            kill(daemon->pid(), SIGCONT);
        } else {
            // No hand clicks again within the millisecond the daemon takes
            // to pass the first click on; XTest could, on the very device
            // the daemon plays it back on.
            clickButton(display(), 1);
            ASSERT_TRUE(field.waitForEvents(before + 2)) << describe(field.events());
            clickButton(display(), 1);
        }
        ASSERT_TRUE(field.waitForEvents(before + 4)) << describe(field.events());
        EXPECT_TRUE(settled());
        const std::vector<Seen> &events = field.events();
        ASSERT_EQ(events.size(), before + 4) << describe(events);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(events[before + i].type, i % 2 ? ButtonRelease : ButtonPress)
                << describe(events);
        // Close enough for the double-click time of the usual toolkits.
        EXPECT_LT(events[before + 2].time - events[before].time, 400u);
    }
    EXPECT_EQ(readFile(dir.file("launched")), "");
}

TEST_F(ButtonHold, AHoldOpensTheRingAtThePressAndTheClientGetsNothing) {
    Recorder field;
    start("trigger button-hold 3 2000\nbutton 3 Launch\n");
    movePointer(display(), 400, 300);
    pressButton(display(), 3);
    // Only while the button is down does the daemon wait with a time-out.
    EXPECT_TRUE(waitFor([&] { return sleepsWithTimeout(daemon->pid()); }));
    EXPECT_FALSE(daemon->mapped());
    ASSERT_TRUE(daemon->waitOpened(5.0));
    int x, y;
    daemon->position(x, y);
    EXPECT_EQ(x, 400 - 128);
    EXPECT_EQ(y, 300 - 128);
    // Let go where it was pressed: the ring stays for pointing and
    // clicking; a click in the centre acts on no item and the ring goes.
    releaseButton(display(), 3);
    // The stroke is over once it lets go of the pointer.
    EXPECT_TRUE(waitFor([&] { return pointerGrabFree(display()); }));
    EXPECT_TRUE(daemon->mapped());
    clickButton(display(), 3);
    EXPECT_TRUE(settled());
    EXPECT_EQ(readFile(dir.file("launched")), "");
    EXPECT_TRUE(field.events().empty()) << describe(field.events());
}

// The press tells where the pointer is: over the desktop the hold opens the
// ring; over a window its condition fails, there is no fallback, and however
// long or far the button is held, the click reaches the window.
TEST_F(ButtonHold, ItsConditionsAreTestedAtThePress) {
    Recorder field;
    start("trigger button-hold 3 if pointer root\nbutton 3 Launch\n");
    int x, y;
    field.inside(x, y);
    movePointer(display(), x, y);
    pressButton(display(), 3);
    EXPECT_TRUE(waitFor([&] { return sleepsWithTimeout(daemon->pid()); }));
    movePointer(display(), x + 40, y);
    releaseButton(display(), 3);
    ASSERT_TRUE(field.waitForEvents(2)) << describe(field.events());
    EXPECT_EQ(field.events()[0].type, ButtonPress);
    EXPECT_EQ(field.events()[1].type, ButtonRelease);
    EXPECT_FALSE(daemon->waitOpened(0.2));
    EXPECT_TRUE(settled());

    movePointer(display(), 1000, 740);
    pressButton(display(), 3);
    movePointer(display(), 960, 740);
    EXPECT_TRUE(daemon->waitOpened());
    releaseButton(display(), 3);
    EXPECT_TRUE(settled());
    EXPECT_EQ(field.events().size(), 2u) << describe(field.events());
}

TEST_F(ButtonHold, PressDragReleaseSelectsTheItemInTheDragsDirection) {
    Recorder field;
    start("trigger button-hold 3\nbutton 3 Launch\n");
    const struct {
        int dx, dy;
        const char *launched;
    } cases[] = {{80, 0, "red\n"}, {0, 80, "green\n"}, {-80, 0, "blue\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.launched);
        movePointer(display(), 400, 300);
        pressButton(display(), 3);
        // Moved by a few pixels it is still a click; further, a drag.
        movePointer(display(), 400 + c.dx / 40, 300 + c.dy / 40);
        movePointer(display(), 400 + c.dx / 4, 300 + c.dy / 4);
        ASSERT_TRUE(daemon->waitOpened());
        int x, y;
        daemon->position(x, y);
        EXPECT_EQ(x, 400 - 128);
        EXPECT_EQ(y, 300 - 128);
        movePointer(display(), 400 + c.dx, 300 + c.dy);
        releaseButton(display(), 3);
        std::string text;
        EXPECT_TRUE(waitFor([&] { return !(text = readFile(dir.file("launched"))).empty(); }));
        EXPECT_EQ(text, c.launched);
        EXPECT_TRUE(settled());
        removeTree(dir.file("launched"));
    }
    EXPECT_TRUE(field.events().empty()) << describe(field.events());
}

// The window managers' own modified drags stay theirs: Alt+right-drag
// resizes under openbox's and fluxbox's stock bindings while a plain hold of
// the same button still opens the ring.
TEST(ButtonHoldBesideWindowManagers, AltRightDragResizesAndAPlainHoldOpens) {
    const struct {
        const char *name;
        WindowManagerKind kind;
        // Resizes as the pointer moves; else an outline until the release.
        bool live;
    } cases[] = {
        {"openbox", WindowManagerKind::OpenboxDefaults, true},
        {"fluxbox", WindowManagerKind::FluxboxDefaults, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        XServerOptions options;
        options.windowManager = true;
        options.windowManagerKind = c.kind;
        XServer server(options);
        Display *display = server.display();
        TempDir dir;
        writeIcon(dir.file("red.png"), 64, 0xffff0000);
        ClientOptions windowOptions;
        windowOptions.x = 100;
        windowOptions.y = 100;
        windowOptions.width = 300;
        windowOptions.height = 200;
        ClientWindow client(windowOptions);
        auto width = [&] {
            XWindowAttributes attributes;
            XGetWindowAttributes(display, client.id(), &attributes);
            return attributes.width;
        };
        const int before = width();
        Daemon daemon(server, dir,
                      "path " + dir.path() + "\ntrigger button-hold 3\nignore-mask Num_Lock\n"
                      "button 3 Launch\nmenu\nicon red \"echo red >> " + dir.file("launched") +
                          "\"\nend\n");

        int x, y;
        Window child;
        XTranslateCoordinates(display, client.id(), DefaultRootWindow(display), 200, 100, &x, &y,
                              &child);
        movePointer(display, x, y);
        pressKey(display, "Alt_L");
        pressButton(display, 3);
        // Held until the window follows: a release queued behind the motion
        // could end the drag before the window manager saw it begin.
        // A window manager slowed down may take its start point late, so the
        // pointer goes on moving until the window follows.
        int step = 0;
        auto dragged = [&] {
            if (step < 30) {
                ++step;
                movePointer(display, x + 12 * step, y + 6 * step);
            }
            return width() >= before + 60;
        };
        bool resized = c.live && waitFor(dragged);
        while (step < 10)
            dragged();
        EXPECT_FALSE(daemon.mapped());
        releaseButton(display, 3);
        releaseKey(display, "Alt_L");
        if (!c.live)
            resized = waitFor(dragged);
        EXPECT_TRUE(resized) << "not resized: " << before << " to " << width();
        // The window manager has let go of the pointer: the drag is over.
        EXPECT_TRUE(waitFor([&] { return pointerGrabFree(display); }));

        // Both with Num Lock off and on.
        for (bool numLock : {false, true}) {
            SCOPED_TRACE(numLock ? "Num Lock on" : "Num Lock off");
            if (numLock)
                setLock(display, "Num_Lock", Mod2Mask, true);
            movePointer(display, 700, 500);
            pressButton(display, 3);
            ASSERT_TRUE(daemon.waitOpened()) << daemon.err();
            // Let go unmoved, the ring stays for a click, which closes it.
            releaseButton(display, 3);
            clickButton(display, 3);
            EXPECT_TRUE(daemon.waitClosed());
        }
        setLock(display, "Num_Lock", Mod2Mask, false);
        EXPECT_EQ(readFile(dir.file("launched")), "");
        EXPECT_EQ(daemon.stop(), 0) << daemon.err();
        EXPECT_EQ(daemon.err(), "");
    }
}

}  // namespace
