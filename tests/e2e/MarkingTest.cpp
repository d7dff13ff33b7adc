// Strokes under openbox: a held button or held modifiers choose by the way
// the pointer goes, through sub menus, with or without the ring on the
// screen; played through XTest at its own pace, seen in what the launchers
// leave in a file.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "ChildProcess.h"
#include "ClientWindow.h"
#include "Grabs.h"
#include "Input.h"
#include "Wait.h"

#include <csignal>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace RondureTest;

namespace {

struct Point {
    int x, y;
};

// The launchers of the top ring, item 0 first (right of the centre, then
// clockwise), and those of the sub menu.
const ColourIcon top[] = {{"red", 0xff0000}, {"green", 0x00ff00}, {"blue", 0x0000ff}, {"yellow", 0xffff00}},
                 sub[] = {{"cyan", 0x00ffff}, {"magenta", 0xff00ff}, {"orange", 0xff8000}, {"purple", 0x8000ff}};
const uint32_t subIcon = 0xffffff;
const uint32_t rootColour = 0x303030;

// The ways to the four items of a ring that has settled: right, down, left, up.
const Point ways[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

class Marking : public ::testing::Test {
protected:
    Marking() : server(XServerOptions{true}) {
        // A root of one colour, so that what a moved ring shows of it can be told.
        server.paintRoot(rootColour);
        icons = writeColourIcons(dir, top);
        writeColourIcons(dir, sub);
        writeIcon(icons + "sub.png", 64, 0xff000000 | subIcon);
    }
    std::string launcher(const char *name) const {
        return std::string("icon ") + name + " \"echo " + name + " >> " + dir.file("launched") +
               "\"\n";
    }
    // The top ring's four launchers; with `subAt` from 0 to 3 that item is
    // the sub menu "sub" instead, with four launchers of its own.
    void start(const std::string &header, int subAt = -1, const std::string &subLines = "") {
        std::string menu = "menu\n";
        for (int i = 0; i < 4; ++i) {
            if (i != subAt) {
                menu += launcher(top[i].name);
                continue;
            }
            menu += "menu sub\n" + subLines;
            for (const auto &item : sub)
                menu += launcher(item.name);
            menu += "end\n";
        }
        daemon = std::make_unique<Daemon>(server, dir,
                                          "path " + icons + "\n" + header + "\n" + menu + "end\n");
    }
    void TearDown() override {
        if (HasFailure())
            screenshotForReview(server, "");
        if (daemon)
            expectHealthyStop(*daemon);
    }
    Display *display() const { return server.display(); }
    // What the launchers left, once they left anything; the file goes.
    std::string launched() {
        std::string text;
        waitFor([&] { return !(text = readFile(dir.file("launched"))).empty(); });
        removeTree(dir.file("launched"));
        return text;
    }
    std::string launchedSoFar() const { return readFile(dir.file("launched")); }
    // Back in the wait for triggers, the ring gone.
    bool settled() {
        return waitFor([&] { return !daemon->mapped() && daemon->idle(); });
    }
    // Open, at rest, and done with the stroke: it let go of the pointer.
    bool openForClicks() {
        return waitFor([&] { return daemon->mapped() && pointerGrabFree(display()); });
    }
    // The ring at rest with the pointer where it is, the button still held:
    // the daemon sleeps without a time-out, so no pause can come.
    bool restsWithoutTimer() {
        // Twice, a poll apart: one reading may come just before the daemon
        // woke for the last motion.
        int readings = 0;
        return waitFor([&] {
            readings = daemon->mapped() && daemon->idle() ? readings + 1 : 0;
            return readings >= 2;
        }, 5.0, 20000);
    }
    void moveTo(Point p) { movePointer(display(), p.x, p.y); }
    // From the pointer's place to `to` in steps of about 10 pixels, each a
    // motion of its own as a hand makes them.
    void strokeTo(Point from, Point to) {
        const int steps = std::max(1, int(std::hypot(to.x - from.x, to.y - from.y) / 10));
        for (int i = 1; i <= steps; ++i)
            moveTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    }
    // Centre of the menu window.
    Point ringCentre() const {
        int x, y;
        daemon->position(x, y);
        return {x + 128, y + 128};
    }

    XServer server;
    TempDir dir;
    std::string icons;
    std::unique_ptr<Daemon> daemon;
};

TEST_F(Marking, AStrokeTowardEachItemLaunchesItAlsoNearTheEdgesAndCorners) {
    start("trigger button-down 3\n");
    // The ways to the items come from the ring's own picture: a press let go
    // where it was made leaves the ring open, at rest.
    moveTo({512, 384});
    clickButton(display(), 3);
    ASSERT_TRUE(openForClicks());
    const Snapshot ring = steadyRing(display(), *daemon, [](const Snapshot &s) {
        for (const auto &item : top)
            if (s.count(item.rgb) < 40 * 40)
                return false;
        return true;
    });
    const Point centre = ringCentre();
    Point toward[4];
    for (int i = 0; i < 4; ++i) {
        int x0, y0, x1, y1;
        ASSERT_TRUE(ring.bounds(top[i].rgb, x0, y0, x1, y1)) << top[i].name;
        const double dx = (x0 + x1) / 2.0 - centre.x;
        const double dy = (y0 + y1) / 2.0 - centre.y;
        // 60 pixels: beyond the dead zone, short of any pause's commit,
        // and from 60 pixels off an edge just to it.
        const double scale = 60 / std::hypot(dx, dy);
        toward[i] = {int(std::lround(dx * scale)), int(std::lround(dy * scale))};
    }
    pressButton(display(), 3);  // the trigger again closes the ring
    releaseButton(display(), 3);
    ASSERT_TRUE(settled());

    // Near an edge the ring is pushed inside the screen and its centre is
    // far from the press; the way from the press still picks the item.
    const Point presses[] = {{512, 384}, {60, 60},   {512, 60},  {964, 60}, {60, 384},
                             {964, 384}, {60, 708}, {512, 708}, {964, 708}};
    for (const Point &press : presses) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::to_string(press.x) + "," + std::to_string(press.y) + " toward " +
                         top[i].name);
            moveTo(press);
            pressButton(display(), 3);
            strokeTo(press, {press.x + toward[i].x, press.y + toward[i].y});
            releaseButton(display(), 3);
            EXPECT_EQ(launched(), std::string(top[i].name) + "\n");
            ASSERT_TRUE(settled());
        }
    }
}

TEST_F(Marking, APauseOnASubMenuGoesOnTwoLevelsDown) {
    // A button-hold trigger opens on the drag and takes part as well. A
    // button bound to an action that switches no menu still goes into the
    // sub menu; the launcher at the end then gets that action.
    const struct {
        const char *lines;
        bool launches;
    } cases[] = {{"trigger button-down 3", true},
                 {"trigger button-hold 3", true},
                 {"trigger button-down 3\nbutton 3 Hide", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        start(c.lines, 3);
        const Point press{500, 520};
        moveTo(press);
        pressButton(display(), 3);
        ASSERT_TRUE(daemon->waitOpened());
        // Up onto the sub menu, and rest there: it opens at the pointer.
        const Point rest{500, 340};
        strokeTo(press, rest);
        ASSERT_TRUE(waitFor([&] {
            const Point at = ringCentre();
            return at.x == rest.x && at.y == rest.y;
        }));
        EXPECT_EQ(launchedSoFar(), "");
        // The moved ring draws over the screen below it, not over the old
        // ring, whose sub menu icon lay where the two overlap.
        const Snapshot moved = steadyRing(display(), *daemon, [](const Snapshot &ring) {
            return ring.count(sub[0].rgb) > 0;
        });
        EXPECT_EQ(moved.count(subIcon), 0);
        EXPECT_GT(moved.count(rootColour), 256 * 256 / 2);
        // Then on to the left: the way from where it committed counts.
        strokeTo(rest, {rest.x - 80, rest.y});
        releaseButton(display(), 3);
        if (c.launches) {
            EXPECT_EQ(launched(), std::string(sub[2].name) + "\n");
        }
        EXPECT_TRUE(settled());
        if (!c.launches) {
            EXPECT_EQ(launchedSoFar(), "");
        }
        EXPECT_EQ(daemon->stop(), 0) << daemon->err();
        daemon.reset();
    }
}

TEST_F(Marking, ATurnOfTheMinimumAngleCommitsAndALesserOneDoesNot) {
    // A long pause, so that only the turn can commit.
    start("trigger button-down 3\nmarking 15 150 20 10 60000\n", 0);
    const struct {
        int rise;  // over 100 pixels of the second leg
        bool commits;
    } cases[] = {{37, true}, {36, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rise);
        const Point press{300, 400};
        const Point corner{press.x + 200, press.y};
        moveTo(press);
        pressButton(display(), 3);
        ASSERT_TRUE(daemon->waitOpened());
        strokeTo(press, corner);
        // One motion for the turn, so that it is measured as written.
        moveTo({corner.x + 100, corner.y + c.rise});
        if (c.commits) {
            // The sub ring opens at the pointer; down from the corner picks
            // its second item.
            ASSERT_TRUE(waitFor([&] { return ringCentre().x == corner.x + 100; }));
            strokeTo({corner.x + 100, corner.y + c.rise}, {corner.x, corner.y + 120});
            releaseButton(display(), 3);
            EXPECT_EQ(launched(), std::string(sub[1].name) + "\n");
            EXPECT_TRUE(settled());
        } else {
            // Let go, the stroke as a whole points at the sub menu, which
            // opens at the pointer for clicks.
            releaseButton(display(), 3);
            ASSERT_TRUE(openForClicks());
            EXPECT_EQ(ringCentre().x, corner.x + 100);
            EXPECT_EQ(launchedSoFar(), "");
            pressButton(display(), 3);
            releaseButton(display(), 3);
            EXPECT_TRUE(settled());
        }
    }
}

TEST_F(Marking, ShortStrokesCommitOnlyWhenLetGoAndTheFixedLengthAtOnce) {
    const struct {
        const char *lines;
        int length;
        bool commitsHeld;  // while the button is still down
    } cases[] = {
        // Under the minimum stroke a pause does nothing: no timer waits.
        {"", 140, false},
        {"", 150, true},
        // The fixed length commits without a pause.
        {"marking 15 150 20 10 60000\nmarking-fixed 100\n", 90, false},
        {"marking 15 150 20 10 60000\nmarking-fixed 100\n", 100, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lines) + std::to_string(c.length));
        start(std::string("trigger button-down 3\n") + c.lines);
        const Point press{400, 400};
        moveTo(press);
        pressButton(display(), 3);
        ASSERT_TRUE(daemon->waitOpened());
        strokeTo(press, {press.x, press.y + c.length});
        if (c.commitsHeld) {
            EXPECT_EQ(launched(), std::string(top[1].name) + "\n");
            EXPECT_TRUE(waitFor([&] { return !daemon->mapped(); }));
            releaseButton(display(), 3);
        } else {
            ASSERT_TRUE(restsWithoutTimer());
            EXPECT_EQ(launchedSoFar(), "");
            releaseButton(display(), 3);
            EXPECT_EQ(launched(), std::string(top[1].name) + "\n");
        }
        EXPECT_TRUE(settled());
        EXPECT_EQ(daemon->stop(), 0) << daemon->err();
        daemon.reset();
    }
}

TEST_F(Marking, ALetGoWithinTheClickDistanceLeavesTheRingForAClick) {
    const struct {
        const char *lines;
        int slip;
        bool open;
    } cases[] = {
        {"", 15, true},
        {"", 16, false},
        // Without strokes the release acts as bound, here in the dead zone.
        {"marking off\nbutton 3 Launch\n", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lines) + std::to_string(c.slip));
        start(std::string("trigger button-down 3\nbutton 1 Launch\n") + c.lines);
        moveTo({400, 400});
        pressButton(display(), 3);
        ASSERT_TRUE(daemon->waitOpened());
        moveTo({400 + c.slip, 400});
        releaseButton(display(), 3);
        if (c.open) {
            ASSERT_TRUE(openForClicks());
            // The next click acts as ever: on the item under the pointer.
            moveTo({400, 480});
            steadyRing(display(), *daemon, [](const Snapshot &s) {
                return s.count(top[1].rgb) > s.count(top[3].rgb) + 200;
            });
            clickButton(display(), 1);
            EXPECT_EQ(launched(), std::string(top[1].name) + "\n");
        } else {
            // Let go in the dead zone: the centre's Disappear.
            EXPECT_TRUE(settled());
            EXPECT_EQ(launchedSoFar(), "");
        }
        EXPECT_TRUE(settled());
        EXPECT_EQ(daemon->stop(), 0) << daemon->err();
        daemon.reset();
    }
}

TEST_F(Marking, EscapeOrAKeyBoundToDisappearCancelsAStroke) {
    for (const char *lines : {"", "key q Disappear\n"}) {
        SCOPED_TRACE(lines);
        start(std::string("trigger button-down 3\n") + lines);
        moveTo({400, 400});
        pressButton(display(), 3);
        ASSERT_TRUE(daemon->waitOpened());
        strokeTo({400, 400}, {400, 480});
        typeKey(display(), *lines ? "q" : "Escape");
        EXPECT_TRUE(waitFor([&] { return !daemon->mapped(); }));
        releaseButton(display(), 3);
        EXPECT_TRUE(settled());
        EXPECT_EQ(launchedSoFar(), "");
        EXPECT_EQ(daemon->stop(), 0) << daemon->err();
        daemon.reset();
    }
}

TEST_F(Marking, HeldModifiersStrokeAndLettingGoLaunches) {
    const struct {
        const char *lines;
        bool move;
        const char *launches;  // null: the ring stays open
    } cases[] = {
        {"", true, top[3].name},
        // The action of release-activates, if any; a sub menu's Launch
        // here would open it instead.
        {"release-activates Launch\n", true, top[3].name},
        // Without motion the ring stays, as a tap shows it.
        {"", false, nullptr},
        {"marking keys off\n", true, nullptr},
        {"marking off\n", true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lines) + (c.move ? "moved" : "unmoved"));
        start(std::string("trigger key Mod4 space\nbutton 1 Launch\n") + c.lines);
        const Point at{500, 400};
        moveTo(at);
        pressKey(display(), "Super_L");
        typeKey(display(), "space");
        ASSERT_TRUE(daemon->waitOpened());
        if (c.move)
            strokeTo(at, {at.x, at.y - 80});
        releaseKey(display(), "Super_L");
        if (c.launches) {
            EXPECT_EQ(launched(), std::string(c.launches) + "\n");
            EXPECT_TRUE(settled());
        } else {
            ASSERT_TRUE(openForClicks());
            EXPECT_EQ(launchedSoFar(), "");
        }
        EXPECT_EQ(daemon->stop(), 0) << daemon->err();
        daemon.reset();
    }
}

TEST_F(Marking, ModifiersLetGoBeforeTheRingOpensGiveAnOrdinaryRing) {
    for (const char *lines : {"", "release-activates Launch\n"}) {
        SCOPED_TRACE(lines);
        start(std::string("trigger key Mod4 space\nbutton 1 Launch\n") + lines);
        moveTo({500, 400});
        // The whole tap comes while the daemon is held up.
        kill(daemon->pid(), SIGSTOP);
        pressKey(display(), "Super_L");
        typeKey(display(), "space");
        releaseKey(display(), "Super_L");
        kill(daemon->pid(), SIGCONT);
        if (*lines) {
            // release-activates acts at once on what the ring would select.
            EXPECT_EQ(launched(), std::string(top[0].name) + "\n");
            EXPECT_TRUE(settled());
            EXPECT_EQ(daemon->mapsNotWaitedFor(), 0);
        } else {
            // No stroke: motion then chooses nothing, a click does.
            ASSERT_TRUE(openForClicks());
            strokeTo({500, 400}, {500, 320});
            ASSERT_TRUE(restsWithoutTimer());
            EXPECT_EQ(launchedSoFar(), "");
            clickButton(display(), 1);
            EXPECT_NE(launched(), "");
        }
        EXPECT_EQ(daemon->stop(), 0) << daemon->err();
        daemon.reset();
    }
}

TEST_F(Marking, WithADisplayDelayAFastStrokeDrawsNothingAndARestShowsTheRing) {
    // Turns commit here; the pause is far away.
    start("trigger button-down 3\nmarking 15 150 20 10 60000\nmarking-delay 300\n", 0);
    const Point press{300, 400};
    const Point corner{press.x + 200, press.y};
    // Once the press is in, the display delay's timer runs.
    auto pressed = [&] {
        moveTo(press);
        pressButton(display(), 3);
        ASSERT_TRUE(waitFor([&] { return sleepsWithTimeout(daemon->pid()); }));
    };

    // Right onto the sub menu, a turn down, on down: two levels, no ring.
    pressed();
    strokeTo(press, corner);
    strokeTo(corner, {corner.x, corner.y + 120});
    releaseButton(display(), 3);
    EXPECT_EQ(launched(), std::string(sub[1].name) + "\n");
    EXPECT_TRUE(settled());
    EXPECT_EQ(daemon->mapsNotWaitedFor(), 0) << "the ring flashed";

    // Resting at the press shows the ring centred there; resting after the
    // turn, centred where the turn committed.
    pressed();
    ASSERT_TRUE(daemon->waitOpened());
    EXPECT_EQ(ringCentre().x, press.x);
    EXPECT_EQ(ringCentre().y, press.y);
    releaseButton(display(), 3);
    ASSERT_TRUE(openForClicks());
    pressButton(display(), 3);
    releaseButton(display(), 3);
    ASSERT_TRUE(settled());

    pressed();
    strokeTo(press, corner);
    moveTo({corner.x, corner.y + 30});
    ASSERT_TRUE(daemon->waitOpened());
    EXPECT_EQ(ringCentre().x, corner.x);
    EXPECT_EQ(ringCentre().y, corner.y);
    strokeTo({corner.x, corner.y + 30}, {corner.x - 100, corner.y});
    releaseButton(display(), 3);
    EXPECT_EQ(launched(), std::string(sub[2].name) + "\n");
    EXPECT_TRUE(settled());
}

}  // namespace

// Windows folded into one item open a ring of their own, which a stroke
// enters as any sub menu.
TEST_F(Marking, AStrokeGoesIntoTheRingOfAGroupOfWindows) {
    auto window = [](const char *instance, const char *className, int x) {
        ClientOptions options;
        options.title = std::string(instance) + " " + std::to_string(x);
        options.instance = instance;
        options.className = className;
        options.x = x;
        options.y = 600;
        return std::make_unique<ClientWindow>(options);
    };
    auto red1 = window("red", "Reds", 20), red2 = window("red", "Reds", 200);
    auto blue = window("blue", "Blues", 380);
    daemon = std::make_unique<Daemon>(
        server, dir,
        "path " + icons + "\ntrigger button-down 3\nbutton 3 ShowNext\nmenu\n**\ngroup 1\nend\n");
    // Where the group's item lies, from the ring's picture: its icon is red.
    const Point press{512, 300};
    moveTo(press);
    clickButton(display(), 3);
    ASSERT_TRUE(openForClicks());
    const Snapshot ring = steadyRing(display(), *daemon, [](const Snapshot &s) {
        return s.count(top[0].rgb) > 0 && s.count(top[2].rgb) > 0;
    });
    int x0, y0, x1, y1;
    ASSERT_TRUE(ring.bounds(top[0].rgb, x0, y0, x1, y1));
    const Point centre = ringCentre();
    const double dx = (x0 + x1) / 2.0 - centre.x, dy = (y0 + y1) / 2.0 - centre.y;
    const double scale = 170 / std::hypot(dx, dy);
    clickButton(display(), 3);  // in the centre: closes
    ASSERT_TRUE(settled());

    moveTo(press);
    pressButton(display(), 3);
    ASSERT_TRUE(daemon->waitOpened());
    const Point rest{press.x + int(std::lround(dx * scale)), press.y + int(std::lround(dy * scale))};
    strokeTo(press, rest);
    ASSERT_TRUE(waitFor([&] {
        const Point at = ringCentre();
        return at.x == rest.x && at.y == rest.y;
    })) << "the group's ring did not open at the pointer";
    // On to its first window, right of where the stroke committed.
    strokeTo(rest, {rest.x + 60, rest.y});
    releaseButton(display(), 3);
    EXPECT_TRUE(settled());
    EXPECT_TRUE(waitFor([&] {
        const Window active = activeWindow(display());
        return active == red1->id() || active == red2->id();
    })) << "active: " << activeWindow(display());
}
