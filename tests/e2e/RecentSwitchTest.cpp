// Most recent windows first and Alt+Tab in the ring: windows activated in a
// known order under openbox, the ring read back from the screen, switches
// seen in _NET_ACTIVE_WINDOW.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "wm/WindowManager.h"

#include "ChildProcess.h"
#include "ClientWindow.h"
#include "Input.h"
#include "Wait.h"

#include <X11/Xatom.h>
#include <csignal>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

using namespace RondureTest;

namespace {

const ColourIcon colours[] = {
    {"red", 0xff0000}, {"green", 0x00ff00}, {"blue", 0x0000ff}, {"yellow", 0xffff00}};
const int windowCount = 4;

// Openbox without its own Alt+Tab.
XServerOptions withoutWindowManagerKeys() {
    XServerOptions options;
    options.windowManager = true;
    options.windowManagerKeys = false;
    return options;
}

class RecentSwitch : public ::testing::Test {
protected:
    RecentSwitch() : server(withoutWindowManagerKeys()) {
        icons = writeColourIcons(dir, colours);
        writeIcon(icons + "white.png", 64, 0xffffffff);
        for (int i = 0; i < windowCount; ++i) {
            ClientOptions options;
            options.title = colours[i].name;
            options.instance = colours[i].name;
            options.x = 20 + 150 * i;
            clients.push_back(std::make_unique<ClientWindow>(options));
        }
    }
    void TearDown() override {
        if (daemon)
            expectHealthyStop(*daemon);
    }
    // The switcher on Alt+Tab, a launcher menu on F11 for the pacing below.
    std::string configuration(const std::string &lines, const std::string &windowsLine) const {
        return "path " + icons + "\ntrigger menu windows key Mod1 Tab\ntrigger key F11\n"
               "trigger button 3\nkey Escape Disappear\n" + lines + "\nmenu windows\n" +
               windowsLine + "\nend\nmenu\nicon white true\nend\n";
    }
    void start(const std::string &lines, const std::string &windowsLine = "**") {
        daemon = std::make_unique<Daemon>(server, dir, configuration(lines, windowsLine));
    }
    // The titles of rondure -p MENU, in ring order.
    std::vector<std::string> printedTitles(const std::string &file, const std::string &menu) {
        ChildProcess printer({RONDURE_BINARY, "-r", file, "-p", menu}, {{"HOME", dir.path()}});
        EXPECT_EQ(printer.wait(), 0) << printer.err();
        std::vector<std::string> titles;
        std::istringstream out(printer.out());
        for (std::string line; std::getline(out, line);)
            titles.push_back(line.substr(0, line.find('\t')));
        return titles;
    }
    Display *display() const { return server.display(); }
    Window window(int index) const { return clients[size_t(index)]->id(); }
    // Activates the clients in this order while no daemon runs: each has
    // been raised to the top before the next.
    void activateUnseen(const std::vector<int> &order) {
        for (int index : order) {
            Rondure::WindowManager::activateWindow(display(), window(index));
            ASSERT_TRUE(waitFor([&] {
                const std::vector<Window> stacking = stackingOrder();
                return activeWindow(display()) == window(index) && !stacking.empty() &&
                       stacking.back() == window(index);
            })) << colours[index].name;
        }
    }
    std::vector<Window> stackingOrder() const {
        Rondure::WindowManager::Property<unsigned long> property(display(), server.root());
        if (!property.fetch("_NET_CLIENT_LIST_STACKING", XA_WINDOW))
            return {};
        return std::vector<Window>(property.data, property.data + property.items);
    }
    bool activeIs(int index) {
        return waitFor([&] { return activeWindow(display()) == window(index); });
    }
    // Activates the clients in this order. The daemon reads the active
    // window when it hears of a change, and a change that comes before its
    // read would hide the one before: each is followed by a key-opened menu,
    // which the daemon builds only once it has read all that came first.
    void activate(const std::vector<int> &order) {
        for (int index : order) {
            Rondure::WindowManager::activateWindow(display(), window(index));
            ASSERT_TRUE(activeIs(index)) << colours[index].name;
            typeKey(display(), "F11");
            ASSERT_TRUE(daemon->waitOpened());
            typeKey(display(), "Escape");
            ASSERT_TRUE(daemon->waitClosed());
        }
    }
    // The colours of the ring from angle 0 (right of the centre) clockwise,
    // once it stands still.
    std::vector<int> ringOrder() {
        std::vector<int> order;
        waitFor([&] {
            int left, top;
            daemon->position(left, top);
            Snapshot screen(display(), left, top, 256, 256);
            std::vector<std::pair<double, int>> angles;
            for (int i = 0; i < windowCount; ++i) {
                int x0, y0, x1, y1;
                if (!screen.bounds(colours[i].rgb, x0, y0, x1, y1))
                    return false;
                double angle = std::atan2((y0 + y1) / 2.0 - 128 - top, (x0 + x1) / 2.0 - 128 - left);
                // The first item may sit a little above angle 0.
                if (angle < -M_PI / windowCount)
                    angle += 2 * M_PI;
                angles.push_back({angle, i});
            }
            std::sort(angles.begin(), angles.end());
            std::vector<int> now;
            for (const auto &a : angles)
                now.push_back(a.second);
            const bool steady = now == order;
            order = now;
            return steady;
        }, 5.0, 50000);
        return order;
    }
    void holdAltAndTap(int taps) {
        pressKey(display(), "Alt_L");
        typeKey(display(), "Tab");
        ASSERT_TRUE(daemon->waitOpened());
        for (int i = 1; i < taps; ++i)
            typeKey(display(), "Tab");
    }

    XServer server;
    TempDir dir;
    std::string icons;
    std::vector<std::unique_ptr<ClientWindow>> clients;
    std::unique_ptr<Daemon> daemon;
};

TEST_F(RecentSwitch, TheRingListsTheWindowsMostRecentFirst) {
    // Activated green, blue, yellow, red: most recent first is red, yellow,
    // blue, green; in the configured order they follow the client list.
    const struct {
        const char *lines;
        const char *windowsLine;
        std::vector<int> expected;
    } cases[] = {
        {"order recent", "**", {0, 3, 2, 1}},
        {"order recent", "*", {0, 3, 2, 1}},
        {"order configured", "**", {0, 1, 2, 3}},
        {"", "**", {0, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lines) + " / " + c.windowsLine);
        start(c.lines, c.windowsLine);
        activate({1, 2, 3, 0});
        // Opened by the channel, the ring is not turned: item 0 lies right.
        ASSERT_EQ(daemon->show("windows"), 0);
        ASSERT_TRUE(daemon->waitOpened());
        EXPECT_EQ(ringOrder(), c.expected);
        typeKey(display(), "Escape");
        ASSERT_TRUE(daemon->waitClosed());
        EXPECT_EQ(daemon->stop(), 0) << daemon->err();
        daemon.reset();
    }
}

TEST_F(RecentSwitch, ReleasingAltSwitchesToTheWindowTheTapsSelected) {
    start("order recent\nrelease-activates ShowNext");
    activate({1, 2, 3, 0});
    // Most recent first: red, yellow, blue, green.
    holdAltAndTap(1);
    releaseKey(display(), "Alt_L");
    EXPECT_TRUE(activeIs(3)) << "one tap: the window one came from";
    ASSERT_TRUE(daemon->waitClosed());

    // Now yellow, red, blue, green. Each tap after the first moves on
    // instead of closing the ring.
    holdAltAndTap(3);
    releaseKey(display(), "Alt_L");
    EXPECT_TRUE(activeIs(1)) << "three taps: the fourth most recent";
    ASSERT_TRUE(daemon->waitClosed());

    // Now green, yellow, red, blue: Shift+Tab goes back by one.
    holdAltAndTap(3);
    typeKey(display(), "Tab", {"Shift_L"});
    releaseKey(display(), "Alt_L");
    EXPECT_TRUE(activeIs(0)) << "Shift+Tab after three taps: the second";
    ASSERT_TRUE(daemon->waitClosed());
}

TEST_F(RecentSwitch, AQuickTapSwitchesAndEscapeCancels) {
    start("order recent\nrelease-activates ShowNext");
    activate({1, 2, 3, 0});
    // Alt pressed and released around Tab in one burst, faster than any
    // ring could appear.
    typeKey(display(), "Tab", {"Alt_L"});
    EXPECT_TRUE(activeIs(3));
    ASSERT_TRUE(waitFor([&] { return daemon->idle(); }));

    holdAltAndTap(2);
    typeKey(display(), "Escape");
    ASSERT_TRUE(daemon->waitClosed());
    releaseKey(display(), "Alt_L");
    // Nothing changes: the next switch still starts from yellow.
    typeKey(display(), "Tab", {"Alt_L"});
    EXPECT_TRUE(activeIs(0));
}

TEST_F(RecentSwitch, WithoutReleaseActivatesTheRingWaitsForAClick) {
    start("order recent\nbutton 1 ShowNext");
    activate({1, 2, 3, 0});
    holdAltAndTap(1);
    releaseKey(display(), "Alt_L");
    // Still open once it rests, with the window one came from under the pointer.
    ASSERT_TRUE(waitFor([&] { return daemon->idle(); }));
    EXPECT_TRUE(daemon->mapped());
    EXPECT_EQ(activeWindow(display()), window(0));
    clickButton(display(), 1);
    EXPECT_TRUE(activeIs(3));
    EXPECT_TRUE(daemon->waitClosed());
}

TEST_F(RecentSwitch, RepeatedShowNextOnOneItemVisitsEveryWindow) {
    // All four windows in one item: a launcher's, or one made for them,
    // whose title plate reads the title of a window.
    for (const char *windowsLine : {"icon white true", "*"}) {
        SCOPED_TRACE(windowsLine);
        start("order recent\ntitle 1\nalias class Client white\nbutton 1 ShowNext", windowsLine);
        activate({1, 2, 3, 0});
        // Most recent first: red, yellow, blue, green.
        std::vector<int> visits;
        for (int step = 0; step < 5; ++step) {
            movePointer(display(), 500, 400);
            ASSERT_EQ(daemon->show("windows"), 0);
            ASSERT_TRUE(daemon->waitOpened());
            // The only item lies all around; right of the centre is on it.
            movePointer(display(), 580, 400);
            ASSERT_TRUE(waitFor([&] { return daemon->idle(); }));
            const Window before = activeWindow(display());
            clickButton(display(), 1);
            ASSERT_TRUE(daemon->waitClosed());
            // The window manager may tell no window active in between.
            int now = -1;
            ASSERT_TRUE(waitFor([&] {
                const Window active = activeWindow(display());
                for (int i = 0; i < windowCount; ++i)
                    if (active == window(i) && active != before)
                        now = i;
                return now >= 0;
            })) << "ShowNext activated nothing new";
            visits.push_back(now);
        }
        EXPECT_EQ(visits, (std::vector<int>{3, 2, 1, 0, 3}));
        EXPECT_EQ(daemon->stop(), 0) << daemon->err();
        daemon.reset();
    }
}

// Windows activated before the daemon starts: the desktop's stacking order
// tells what came before the active one.
TEST_F(RecentSwitch, AStartTakesTheOrderTheDesktopTells) {
    activateUnseen({1, 2, 3, 0});
    const std::vector<std::string> recentFirst{"red", "yellow", "blue", "green"};
    const std::string file = dir.write("rondurerc", configuration("order recent\nrelease-activates ShowNext", "**"));
    EXPECT_EQ(printedTitles(file, "windows"), recentFirst) << "without a daemon";

    start("order recent\nrelease-activates ShowNext");
    EXPECT_EQ(printedTitles(daemon->configurationPath(), "windows"), recentFirst)
        << "beside a daemon";
    // The first Alt+Tab goes back to the window active before.
    typeKey(display(), "Tab", {"Alt_L"});
    EXPECT_TRUE(activeIs(3));
    ASSERT_TRUE(waitFor([&] { return daemon->idle(); }));
    typeKey(display(), "Tab", {"Alt_L"});
    EXPECT_TRUE(activeIs(0));
}

// With a daemon, rondure -p prints the order it has followed, which a
// reading of the desktop alone cannot give: a window raised without being
// activated tops the stacking order, not the activations.
TEST_F(RecentSwitch, PrintShowsTheRunningDaemonsOrder) {
    start("order recent");
    activate({1, 2, 3, 0});
    XRaiseWindow(clients[1]->display(), window(1));
    XFlush(clients[1]->display());
    ASSERT_TRUE(waitFor([&] {
        const std::vector<Window> stacking = stackingOrder();
        return !stacking.empty() && stacking.back() == window(1);
    }));
    ASSERT_TRUE(activeIs(0));
    EXPECT_EQ(printedTitles(daemon->configurationPath(), "windows"),
              (std::vector<std::string>{"red", "yellow", "blue", "green"}));

    // A daemon that does not answer is told of, and nothing else printed.
    ASSERT_EQ(kill(daemon->pid(), SIGSTOP), 0);
    ChildProcess printer({RONDURE_BINARY, "-r", daemon->configurationPath(), "-p", "windows"},
                         {{"HOME", dir.path()}});
    const int status = printer.wait();
    kill(daemon->pid(), SIGCONT);
    EXPECT_EQ(status, 255);
    EXPECT_EQ(printer.err(), "no answer from the running instance within a second\n");
    EXPECT_EQ(printer.out(), "");
    // Its state stays: the ring it shows next is the order it printed.
    ASSERT_EQ(daemon->show("windows"), 0);
    ASSERT_TRUE(daemon->waitOpened());
    EXPECT_EQ(ringOrder(), (std::vector<int>{0, 3, 2, 1}));
    typeKey(display(), "Escape");
    ASSERT_TRUE(daemon->waitClosed());
}

}  // namespace
