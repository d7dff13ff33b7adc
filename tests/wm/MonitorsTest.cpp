// The monitors that real servers report, and how they are followed when they change.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "XServer.h"
#include "wm/Monitors.h"

using namespace RondureTest;
using Rondure::Monitors;
using Rondure::MonitorSource;
using Rondure::Rectangle;

namespace Rondure {
// googletest finds this printer by argument-dependent lookup, so it must stay in the namespace of
// Rectangle; moved elsewhere, failures would print raw bytes. The form is that of an X geometry,
// for example 720x600+1200+0.
void PrintTo(const Rectangle &r, std::ostream *out) {
    *out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}
}  // namespace Rondure

namespace {

using Rectangles = std::vector<Rectangle>;

// The two sit side by side without a gap: 1200 + 720 fills the 1920 columns, so x 1199 is the last
// column of left and 1200 the first of right.
const Rectangle left{0, 0, 1200, 1080};
const Rectangle right{1200, 0, 720, 600};

// The dummy screen as two monitors of different sizes, with a dead area
// of 720x480 below the right one.
void split(const XServer &server) {
    // xrandr takes width/mm x height/mm + x + y, then the output. Tying L to DUMMY0 replaces the
    // monitor that output reports by itself.
    server.xrandr({"--setmonitor", "L", "1200/100x1080/100+0+0", "DUMMY0"});
    // R names no output, so it is added beside L instead of taking its place.
    server.xrandr({"--setmonitor", "R", "720/100x600/100+1200+0", "none"});
}

struct PointCase {
    int x, y;
    Rectangle expected;
};

// Order matters in no case here, but the failure message carries the point, since a bare rectangle
// would not tell which row of the table failed.
void expectMonitorsAt(const Monitors &monitors, const std::vector<PointCase> &cases) {
    for (const PointCase &c : cases)
        EXPECT_EQ(monitors.at(c.x, c.y), c.expected) << "at " << c.x << "," << c.y;
}

// Gives the monitors every event that came; false if none was theirs.
bool pump(Display *d, Monitors &monitors, XEvent *last = nullptr) {
    // The round trip brings in the events the server generated before its reply, so the loop below
    // sees the whole burst of a change and not just its start.
    XSync(d, False);
    bool any = false;
    while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
        if (monitors.handle(event)) {
            any = true;
            // Keeps the last accepted event, so that a caller can hand it in again later as a
            // stale one.
            if (last)
                *last = event;
        }
    }
    return any;
}

// googletest builds a new fixture for each test, so each has its own server and monitors set by
// one test never show in the next.
class DummyXorg : public testing::Test {
protected:
    void SetUp() override {
        XServerOptions options;
        options.kind = XServerKind::XorgDummy;
        RONDURE_START_OR_SKIP(server, options);
    }
    // A pointer because the server is started in SetUp, not when the fixture is constructed.
    std::unique_ptr<XServer> server;
};

}  // namespace

TEST(Monitors, XvfbIsOneMonitorWithOrWithoutRandR) {
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        MonitorSource expected;
    };
    for (const Case &c : {Case{"with RandR", {}, MonitorSource::RandR},
                          Case{"without RandR", {"-extension", "RANDR"}, MonitorSource::Screen}}) {
        SCOPED_TRACE(c.what);
        XServerOptions options;
        options.serverArguments = c.arguments;
        XServer server(options);
        Monitors monitors(server.display());
        // Both sources must give this same rectangle, so only the check of source() below tells
        // which path answered.
        EXPECT_EQ(monitors.list(), (Rectangles{Rectangle{0, 0, 1024, 768}}));
        EXPECT_EQ(monitors.source(), c.expected);
        // The point lies left of the screen and below it; with a single monitor there is still an
        // answer.
        EXPECT_EQ(monitors.at(-10, 2000), (Rectangle{0, 0, 1024, 768}));
    }
}

// The daemon may select other root events; watching must add to them.
TEST(Monitors, WatchingKeepsWhatTheClientSelectedOnTheRoot) {
    XServer server;
    Display *d = server.display();
    // XSelectInput replaces this client's whole mask on the window, so the order counts: the
    // selection is made first, and watch() has to read it and add its own bit.
    XSelectInput(d, server.root(), PropertyChangeMask);
    Monitors monitors(d);
    monitors.watch();
    XWindowAttributes attributes;
    XGetWindowAttributes(d, server.root(), &attributes);
    // your_event_mask holds what this connection alone selected. The exact comparison also fails
    // if watch() selects more than StructureNotifyMask.
    EXPECT_EQ(attributes.your_event_mask, PropertyChangeMask | StructureNotifyMask);
}

TEST_F(DummyXorg, SplitScreenGivesEachPointItsMonitor) {
    // The split comes before the object is made: this test neither watches nor pumps events, so a
    // later change would go unseen.
    split(*server);
    Monitors monitors(server->display());
    EXPECT_EQ(monitors.source(), MonitorSource::RandR);
    ASSERT_EQ(monitors.list(), (Rectangles{left, right}));
    // In the dead area the distance to the closest pixel decides. (1210, 1000) is 11 columns from
    // left's last column 1199 and 401 rows from right's last row 599, so left wins; (1600, 1079)
    // is 401 from left and 480 from right. (1200, 600) is 1 from both, and the tie goes to the
    // first in the list.
    expectMonitorsAt(monitors, {
        // The corners and edges of both.
        {0, 0, left}, {1199, 0, left}, {0, 1079, left}, {1199, 1079, left}, {600, 0, left},
        {0, 540, left}, {600, 1079, left}, {1199, 300, left},
        {1200, 0, right}, {1919, 0, right}, {1200, 599, right}, {1919, 599, right},
        {1500, 0, right}, {1919, 300, right}, {1500, 599, right}, {1200, 300, right},
        // The dead area below the right monitor goes to the nearer one.
        {1200, 600, left}, {1210, 1000, left}, {1500, 601, right}, {1919, 1079, right},
        {1600, 1079, left}, {1900, 700, right},
    });
}

// One read per change however many events it brings, none without one,
// and no request at all while nothing changes.
TEST_F(DummyXorg, ChangesAreFollowedThroughTheirEvents) {
    Display *d = server->display();
    Monitors monitors(d);
    monitors.watch();
    ASSERT_EQ(monitors.list(), (Rectangles{Rectangle{0, 0, 1920, 1080}}));

    const Rectangle first{0, 0, 1280, 1024};
    const Rectangle plugged{1280, 0, 1024, 768};
    struct Step {
        std::vector<std::string> xrandr;
        Rectangles expected;
    };
    // The steps build on each other, so their order is part of the test. The monitor at 1800+900
    // of 400x400 is cut to 1920 - 1800 = 120 by 1080 - 900 = 180. Once L is deleted, the output's
    // own 1920x1080 monitor is back.
    const Step steps[] = {
        {{"--setmonitor", "L", "1200/100x1080/100+0+0", "DUMMY0"}, {left}},
        {{"--setmonitor", "R", "720/100x600/100+1200+0", "none"}, {left, right}},
        // Outside input: off the screen is dropped, part off it clipped.
        {{"--setmonitor", "far", "500/50x500/50+30000+30000", "none"}, {left, right}},
        {{"--setmonitor", "edge", "400/40x400/40+1800+900", "none"},
         {left, right, {1800, 900, 120, 180}}},
        {{"--delmonitor", "edge"}, {left, right}},
        {{"--delmonitor", "far"}, {left, right}},
        {{"--delmonitor", "R"}, {left}},
        {{"--delmonitor", "L"}, {{0, 0, 1920, 1080}}},
        {{"--output", "DUMMY0", "--mode", "1280x1024"}, {first}},
        // A second screen plugged in.
        {{"--addmode", "DUMMY1", "1024x768"}, {first}},
        {{"--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0"}, {first, plugged}},
        {{"--output", "DUMMY1", "--off"}, {first}},
    };
    XEvent old;
    for (const Step &step : steps) {
        std::string command;
        for (const std::string &word : step.xrandr)
            command += " " + word;
        SCOPED_TRACE("xrandr" + command);
        unsigned long before = monitors.reads();
        server->xrandr(step.xrandr);
        EXPECT_TRUE(pump(d, monitors, &old));
        // Checked before list() is called, so the read must have happened while the events were
        // handled. It is one read even for "far", which leaves the list as it was.
        EXPECT_EQ(monitors.reads(), before + 1);
        EXPECT_EQ(monitors.list(), step.expected);
        EXPECT_EQ(monitors.source(), MonitorSource::RandR);
    }
    // Xlib keeps the screen size in the Display and refreshes it for RandR only when the change
    // event is passed to it, so this shows that handle() does that.
    EXPECT_EQ(DisplayWidth(d, DefaultScreen(d)), 1280) << "Xlib learns the new screen size";

    unsigned long reads = monitors.reads();
    EXPECT_FALSE(pump(d, monitors));
    // The serial of the next request. It is taken after the pump, whose XSync is itself a request;
    // if it is the same at the end, nothing was sent in between.
    unsigned long next = XNextRequest(d);
    for (int i = 0; i < 1000; ++i) {
        monitors.at(i * 3, i * 2);
        monitors.list();
    }
    XEvent unrelated{};
    unrelated.type = KeyPress;
    EXPECT_FALSE(monitors.handle(unrelated));
    unrelated.type = ConfigureNotify;
    // A ConfigureNotify counts only for the root, so the type alone must not be enough; root() + 1
    // stands for another window.
    unrelated.xconfigure.window = server->root() + 1;
    EXPECT_FALSE(monitors.handle(unrelated));
    EXPECT_TRUE(monitors.handle(old)) << "a change event, but one the last read saw";
    EXPECT_EQ(XNextRequest(d), next) << "no request while nothing changes";
    EXPECT_EQ(monitors.reads(), reads);
}

TEST_F(DummyXorg, NoActiveMonitorLeavesTheWholeScreen) {
    Display *d = server->display();
    Monitors monitors(d);
    monitors.watch();
    server->xrandr({"--output", "DUMMY0", "--off"});
    pump(d, monitors);
    // Computed after the pump, because handling the events is what brings Xlib's width and height
    // up to date.
    const Rectangle screen{0, 0, DisplayWidth(d, DefaultScreen(d)),
                           DisplayHeight(d, DefaultScreen(d))};
    EXPECT_EQ(monitors.list(), Rectangles{screen});
    EXPECT_EQ(monitors.source(), MonitorSource::Screen);
}

TEST(Monitors, XineramaWinsWhenItHasMoreHeadsThanRandR) {
    XServerOptions options;
    options.kind = XServerKind::XephyrXinerama;
    std::unique_ptr<XServer> server;
    RONDURE_START_OR_SKIP(server, options);
    Monitors monitors(server->display());
    // The heads span 1280 + 1024 = 2304 columns, so 2303 is the last one. Below the shorter head,
    // (1300, 799) is 21 columns from the first and 200 rows from the second, while (2000, 700) is
    // 721 and 101 away.
    const Rectangle first{0, 0, 1280, 800}, second{1280, 0, 1024, 600};
    EXPECT_EQ(monitors.source(), MonitorSource::Xinerama);
    ASSERT_EQ(monitors.list(), (Rectangles{first, second}));
    expectMonitorsAt(monitors, {
        {0, 0, first}, {1279, 0, first}, {0, 799, first}, {1279, 799, first},
        {1280, 0, second}, {2303, 0, second}, {1280, 599, second}, {2303, 599, second},
        {1300, 799, first}, {2000, 700, second}, {2303, 799, second},
    });
}
