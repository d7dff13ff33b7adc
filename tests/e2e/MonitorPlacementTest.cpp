// Rings opened by key and by button near every edge and corner of each
// monitor land whole on the pointer's monitor: a dummy Xorg split by RandR
// into two monitors of different sizes (changed while the daemon runs), and
// Xephyr with two screens joined by Xinerama.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "Input.h"
#include "Wait.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace RondureTest;

namespace {

struct Area {
    int x, y, width, height;
};

// The ring's window and how far left of the pointer a key puts it:
// 256 - 30 % of it, halved.
const int side = 256;
const int keyOffset = 90;

// As near the pointer as the monitor lets it be: centred on it (left of it
// by key), then pushed inside.
int pushed(int start, int areaStart, int areaSize) {
    return std::clamp(start, areaStart, areaStart + areaSize - side);
}

struct Opening {
    int pointerX, pointerY;
    Area monitor;  // where the pointer's ring must lie
};

// Eight points a few pixels inside each monitor's corners and edges.
std::vector<Opening> edgesAndCorners(const std::vector<Area> &monitors) {
    std::vector<Opening> openings;
    for (const Area &m : monitors) {
        const int xs[] = {m.x + 3, m.x + m.width / 2, m.x + m.width - 4};
        const int ys[] = {m.y + 3, m.y + m.height / 2, m.y + m.height - 4};
        for (int x : xs)
            for (int y : ys)
                if (x != xs[1] || y != ys[1])
                    openings.push_back({x, y, m});
    }
    return openings;
}

// XTest moves the pointer only within one protocol screen; a warp crosses
// into the other screens that Xinerama joins.
void warpPointer(Display *display, int x, int y) {
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
}

class MonitorPlacement : public ::testing::Test {
protected:
    void startServer(XServerKind kind) {
        XServerOptions options;
        options.kind = kind;
        RONDURE_START_OR_SKIP(server, options);
    }
    void startDaemon() {
        daemon = std::make_unique<Daemon>(
            *server, dir, "trigger key F12\ntrigger button 3\nkey Escape Disappear\n"
                          "menu\nicon a true\nicon b true\nend\n");
    }
    void TearDown() override {
        if (daemon) {
            EXPECT_EQ(daemon->stop(), 0) << daemon->err();
            EXPECT_EQ(daemon->err(), "");
        }
    }

    // Opens the ring at each point by key and by button and checks where it went.
    void expectPlacements(const std::vector<Opening> &openings) {
        Display *display = server->display();
        for (const Opening &o : openings) {
            for (bool byKey : {false, true}) {
                SCOPED_TRACE("pointer " + std::to_string(o.pointerX) + "," +
                             std::to_string(o.pointerY) + (byKey ? " by key" : " by button"));
                warpPointer(display, o.pointerX, o.pointerY);
                if (byKey)
                    typeKey(display, "F12");
                else
                    clickButton(display, 3);
                ASSERT_TRUE(daemon->waitOpened()) << daemon->err();
                int x, y;
                daemon->position(x, y);
                const Area &m = o.monitor;
                EXPECT_EQ(x, pushed(o.pointerX - side / 2 - (byKey ? keyOffset : 0), m.x, m.width));
                EXPECT_EQ(y, pushed(o.pointerY - side / 2, m.y, m.height));
                EXPECT_TRUE(x >= m.x && y >= m.y && x + side <= m.x + m.width &&
                            y + side <= m.y + m.height)
                    << "not whole on its monitor: " << x << "," << y;
                typeKey(display, "Escape");
                ASSERT_TRUE(daemon->waitClosed());
            }
        }
    }

    std::unique_ptr<XServer> server;
    TempDir dir;
    std::unique_ptr<Daemon> daemon;
};

TEST_F(MonitorPlacement, SplitByRandRAndChangedWhileTheDaemonRuns) {
    startServer(XServerKind::XorgDummy);
    startDaemon();
    // One monitor: the whole screen, as ever.
    expectPlacements(edgesAndCorners({{0, 0, 1920, 1080}}));

    server->xrandr({"--setmonitor", "L", "1200/100x1080/100+0+0", "DUMMY0"});
    server->xrandr({"--setmonitor", "R", "720/100x600/100+1200+0", "none"});
    const Area left{0, 0, 1200, 1080}, right{1200, 0, 720, 600};
    std::vector<Opening> openings = edgesAndCorners({left, right});
    // In the dead area below the right monitor the nearest one holds it
    // (the first of two equally near).
    openings.push_back({1500, 850, right});
    openings.push_back({1500, 900, left});
    openings.push_back({1210, 1000, left});
    openings.push_back({1910, 1075, right});
    expectPlacements(openings);

    // Changed again: the right one taller and the left one narrower.
    server->xrandr({"--delmonitor", "R"});
    server->xrandr({"--delmonitor", "L"});
    server->xrandr({"--setmonitor", "L", "800/100x1080/100+0+0", "DUMMY0"});
    server->xrandr({"--setmonitor", "R", "1120/100x900/100+800+0", "none"});
    expectPlacements(edgesAndCorners({{0, 0, 800, 1080}, {800, 0, 1120, 900}}));

    // Back to one.
    server->xrandr({"--delmonitor", "L"});
    server->xrandr({"--delmonitor", "R"});
    expectPlacements(edgesAndCorners({{0, 0, 1920, 1080}}));
}

TEST_F(MonitorPlacement, TwoScreensJoinedByXinerama) {
    startServer(XServerKind::XephyrXinerama);
    startDaemon();
    const Area first{0, 0, 1280, 800}, second{1280, 0, 1024, 600};
    std::vector<Opening> openings = edgesAndCorners({first, second});
    openings.push_back({1700, 750, second});
    openings.push_back({1290, 790, first});
    expectPlacements(openings);
}

}  // namespace
