// Which windows a ring shows: those of the current desktop or of the
// pointer's monitor, ToggleScope bringing the others back, and many windows
// of one program folded into an item whose ring lists them. Client windows
// under openbox; rings read back from the screen, menus printed by the
// running daemon (rondure -p).
#include <gtest/gtest.h>

#include "Daemon.h"

#include "wm/WindowManager.h"

#include "ChildProcess.h"
#include "ClientWindow.h"
#include "Input.h"
#include "Wait.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace RondureTest;

namespace {

// Each test opens client windows on a private X server, lets the daemon build its menu from them
// and compares two views of the result: the lines printed for a menu and the colours counted in
// the ring on the screen. Colour ties the views to the clients, since a client's instance name
// picks its icon from this table. A test calls startServer() first, then creates clients, then
// calls start(), which needs both the server and the icon path. After that the ring is driven by
// typed keys and pointer moves, and TearDown() stops the daemon.
const ColourIcon colours[] = {{"red", 0xff0000}, {"green", 0x00ff00}, {"blue", 0x0000ff}};

// One line of rondure -p: title, icon, command, windows.
struct Printed {
    // Taken from the first and third columns; the icon column in between is dropped.
    std::string title, command;
    // How many window ids the fourth column lists: 1 for a plain window, more for a folded item.
    size_t windows = 0;
};

class WindowScopes : public ::testing::Test {
protected:
    // Forces a window manager on whatever options the caller passes, because desktops and the
    // client list depend on one. The icons are written here, so start() can put their path into
    // the configuration.
    void startServer(XServerOptions options = XServerOptions()) {
        options.windowManager = true;
        RONDURE_START_OR_SKIP(server, options);
        icons = writeColourIcons(dir, colours);
    }
    void TearDown() override {
        // The daemon is null when a test ends before start(), and then there is nothing to stop.
        if (daemon)
            expectHealthyStop(*daemon);
    }
    // A "**" menu named windows on F12, with `lines` in its block.
    void start(const std::string &lines) {
        // `lines` lands inside the "**" block, after the marker and before "end", so it sets the
        // scope or grouping of that block alone. The keys t and Escape bound here are the ones the
        // tests and closeRing() type.
        daemon = std::make_unique<Daemon>(
            *server, dir,
            "path " + icons + "\ntrigger menu windows key F12\nbutton 1 Launch\n"
                              "key t ToggleScope\nkey Escape Disappear\nmenu windows\n**\n" +
                lines + "\nend\n");
    }
    Display *display() const { return server->display(); }
    // A client whose instance names its icon.
    std::unique_ptr<ClientWindow> client(const std::string &colour, const std::string &title,
                                         long desktop = -1, const std::string &className = "") {
        // Without a class name the colour serves as the class too, so clients of different colours
        // count as different programs. The grouping test passes one explicitly to make several
        // windows share a class.
        ClientOptions options;
        options.instance = colour;
        options.className = className.empty() ? colour : className;
        options.title = title;
        options.desktop = desktop;
        return std::make_unique<ClientWindow>(options);
    }
    // rondure -p MENU, which a running daemon answers.
    std::vector<Printed> printed(const std::string &menu) {
        // Passing the daemon's own configuration path is what ties this second process to the
        // daemon under test.
        ChildProcess printer({RONDURE_BINARY, "-r", daemon->configurationPath(), "-p", menu},
                             {{"HOME", dir.path()}});
        EXPECT_EQ(printer.wait(), 0) << printer.err();
        std::vector<Printed> lines;
        std::istringstream out(printer.out());
        for (std::string line; std::getline(out, line);) {
            std::vector<std::string> fields;
            std::istringstream cut(line);
            for (std::string field; std::getline(cut, field, '\t');)
                fields.push_back(field);
            // getline() yields no field after a trailing tab, so a line with an empty last column
            // gives three fields. Padding to four keeps the indexing below within bounds.
            fields.resize(4);
            Printed p{fields[0], fields[2], 0};
            std::istringstream ids(fields[3]);
            for (std::string id; ids >> id;)
                ++p.windows;
            lines.push_back(p);
        }
        return lines;
    }
    // Sorted, so that expectations do not depend on the order in which the daemon lists windows.
    std::vector<std::string> printedTitles(const std::string &menu) {
        std::vector<std::string> titles;
        for (const Printed &p : printed(menu))
            titles.push_back(p.title);
        std::sort(titles.begin(), titles.end());
        return titles;
    }
    // The colours the shown ring holds, once it shows `wanted` of them.
    std::string ringColours(size_t wanted) {
        // A colour counts as present above 200 pixels, so a few stray pixels do not name it. Names
        // are joined in the order of the table, whatever the places of the icons in the ring: red
        // and blue always give "red+blue".
        auto seen = [](const Snapshot &ring) {
            std::string names;
            for (const auto &c : colours)
                if (ring.count(c.rgb) > 200)
                    names += (names.empty() ? "" : "+") + std::string(c.name);
            return names;
        };
        // Waiting for the number of colours and not for particular ones lets a wrong set of the
        // right size come back and fail in the caller's comparison with both names shown. The
        // count is the plus signs and one: "red+green+blue" has two, which makes 3.
        Snapshot ring = steadyRing(display(), *daemon, [&](const Snapshot &s) {
            const std::string names = seen(s);
            return size_t(std::count(names.begin(), names.end(), '+')) + 1 == wanted;
        });
        screenshotForReview(*server, "-" + std::to_string(wanted));
        return seen(ring);
    }
    void openRing() {
        letTheClockTick(display());
        typeKey(display(), "F12");
        ASSERT_TRUE(daemon->waitOpened());
    }
    void closeRing() {
        typeKey(display(), "Escape");
        ASSERT_TRUE(daemon->waitClosed());
    }

    // Members are destroyed in reverse order, so the daemon goes before the directory with its
    // configuration and the server it is connected to.
    std::unique_ptr<XServer> server;
    TempDir dir;
    std::string icons;
    std::unique_ptr<Daemon> daemon;
};

}  // namespace

TEST_F(WindowScopes, DesktopLeavesOutOtherDesktopsAndToggleScopeBringsThemBack) {
    startServer();
    auto here = client("red", "here", 0);
    auto there = client("green", "there", 1);
    // All bits set is the desktop number by which a window asks to be on every desktop, so this
    // one must show under both scopes below.
    auto everywhere = client("blue", "everywhere", 0xFFFFFFFFL);
    start("windows desktop");
    using Titles = std::vector<std::string>;
    EXPECT_EQ(printedTitles("windows"), (Titles{"everywhere", "here"}));

    openRing();
    EXPECT_EQ(ringColours(2), "red+blue");
    typeKey(display(), "t");
    EXPECT_EQ(ringColours(3), "red+green+blue") << "ToggleScope shows all";
    typeKey(display(), "t");
    EXPECT_EQ(ringColours(2), "red+blue") << "and the scope again";
    // The next opening shows its scope, whatever the last ring showed.
    typeKey(display(), "t");
    EXPECT_EQ(ringColours(3), "red+green+blue");
    closeRing();
    openRing();
    EXPECT_EQ(ringColours(2), "red+blue");
    closeRing();

    // The same three clients seen from the other desktop: "there" replaces "here", and the window
    // on all desktops stays.
    switchDesktop(display(), 1);
    EXPECT_EQ(printedTitles("windows"), (Titles{"everywhere", "there"}));
    openRing();
    EXPECT_EQ(ringColours(2), "green+blue");
    closeRing();
}

TEST_F(WindowScopes, MonitorShowsTheWindowsWhoseCentreLiesOnThePointersMonitor) {
    XServerOptions options;
    options.kind = XServerKind::XorgDummy;
    startServer(options);
    // Two monitors side by side on one screen: L covers x from 0 to 1199 and R from 1200 to 1919.
    // R names no output, since the only one used here belongs to L.
    server->xrandr({"--setmonitor", "L", "1200/100x1080/100+0+0", "DUMMY0"});
    server->xrandr({"--setmonitor", "R", "720/100x1080/100+1200+0", "none"});
    auto left = client("red", "left");
    auto straddling = client("green", "straddling");
    auto right = client("blue", "right");
    // Moved where the test wants them, as a user would drag them.
    auto moveTo = [&](ClientWindow &c, int x) {
        // The request goes out on the client's own connection, hence the flush. The position is
        // then polled on the test's connection and read from the top level window, where a window
        // manager's frame may shift it a little; 20 pixels allow for that.
        XMoveWindow(c.display(), c.id(), x, 200);
        XFlush(c.display());
        ASSERT_TRUE(waitFor([&] {
            XWindowAttributes a;
            return XGetWindowAttributes(display(), topLevelOf(display(), c.id()), &a) &&
                   std::abs(a.x - x) < 20;
        })) << "not moved";
    };
    moveTo(*left, 100);
    moveTo(*straddling, 1100);  // 120 wide: its centre lies on the left
    moveTo(*right, 1500);
    start("windows monitor");
    using Titles = std::vector<std::string>;
    // x 600 lies on L and x 1800 on R, so only the pointer changes between the two printed lists.
    movePointer(display(), 600, 900);
    EXPECT_EQ(printedTitles("windows"), (Titles{"left", "straddling"}));
    movePointer(display(), 1800, 900);
    EXPECT_EQ(printedTitles("windows"), (Titles{"right"}));
    openRing();
    EXPECT_EQ(ringColours(1), "blue");
    typeKey(display(), "t");
    EXPECT_EQ(ringColours(3), "red+green+blue");
    closeRing();
}

TEST_F(WindowScopes, GroupFoldsTheWindowsOfAProgramWithMoreThanN) {
    startServer();
    std::vector<std::unique_ptr<ClientWindow>> terminals;
    // Five windows share the class "Term", which exceeds the 2 of "group 2", while the single
    // "Editor" window stays below it.
    for (int i = 0; i < 5; ++i)
        terminals.push_back(client("red", "terminal " + std::to_string(i), -1, "Term"));
    auto editor = client("green", "editor", -1, "Editor");
    start("group 2");

    const std::vector<Printed> ring = printed("windows");
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_EQ(ring[0].title, "Term");
    // The folded item's command names a menu of its own, the same name that is printed further
    // down to list the five windows.
    EXPECT_EQ(ring[0].command, ":windows/*Term");
    EXPECT_EQ(ring[0].windows, 5u);
    EXPECT_EQ(ring[1].title, "editor");
    EXPECT_EQ(ring[1].windows, 1u);

    // A click on the folded item opens the ring of its windows.
    movePointer(display(), 512, 384);
    openRing();
    ASSERT_EQ(ringColours(2), "red+green");
    int left, top;
    daemon->position(left, top);
    Snapshot shown(display(), left, top, 256, 256);
    int x0, y0, x1, y1;
    ASSERT_TRUE(shown.bounds(colours[0].rgb, x0, y0, x1, y1));
    movePointer(display(), (x0 + x1) / 2, (y0 + y1) / 2);
    // The move may redraw the ring, so the click waits until the picture has settled.
    steadyRing(display(), *daemon);
    clickButton(display(), 1);
    EXPECT_EQ(ringColours(1), "red");
    // The click led to another ring and did not close the menu.
    EXPECT_TRUE(daemon->mapped());

    std::vector<std::string> titles;
    for (const Printed &p : printed("windows/*Term")) {
        titles.push_back(p.title);
        EXPECT_EQ(p.windows, 1u);
    }
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"terminal 0", "terminal 1", "terminal 2",
                                                "terminal 3", "terminal 4"}));
    closeRing();

    // At N windows or fewer, each window is an item again.
    terminals.resize(2);
    ASSERT_TRUE(waitFor([&] { return clientList(display()).size() == 3; }));
    EXPECT_EQ(printed("windows").size(), 3u);
}
