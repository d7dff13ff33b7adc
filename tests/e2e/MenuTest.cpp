// The daemon as a user meets it: triggers fired with XTest under openbox, the
// ring read back from the screen, actions seen in their effects.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "menu/PieLayout.h"

#include "ClientWindow.h"
#include "ChildProcess.h"
#include "Input.h"
#include "Wait.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

using namespace RondureTest;

namespace {

// The root's colour; a compositing manager paints its own instead.
const uint32_t rootColour = 0x303030;
// Like the plate's colour below, this value differs from all eight launcher colours, so counting
// its exact pixels finds the indicator and nothing else.
const uint32_t indicatorColour = 0x804000;
const uint32_t plateColour = 0x204060;

// Eight launchers around the ring, item 0 first.
const ColourIcon colours[] = {
    {"red", 0xff0000},   {"green", 0x00ff00},  {"blue", 0x0000ff},   {"yellow", 0xffff00},
    {"cyan", 0x00ffff},  {"magenta", 0xff00ff}, {"orange", 0xff8000}, {"purple", 0x8000ff},
};

// Fixture for one private X server with a painted root and one daemon. The constructor prepares
// the screen and the icons but starts nothing: a test first calls start() with its own
// configuration, and until then daemon is null. Tests then drive real input, wait with
// waitMapped() and steadyRing(), and judge exact pixel counts or the text that the launched
// commands left behind.
class Menu : public ::testing::Test {
protected:
    // Failures in here are thrown, because the fatal gtest assertions return from the function and
    // cannot be used in a constructor.
    explicit Menu(bool compositor = false)
        : server(XServerOptions{true, compositor}) {
        Display *display = server.display();
        server.paintRoot(rootColour);
        // Without a tile pixmap on the root, xcompmgr paints it grey.
        backdrop = compositor ? 0x808080 : rootColour;
        // Painting happens in other processes at their own pace, so one pixel near the bottom
        // right corner is polled until it shows the backdrop. Without the wait a test could take
        // an unpainted screen for a wrong ring.
        bool painted = waitFor([&] {
            return Snapshot(display, 1020, 764, 1, 1).pixels[0] == backdrop;
        });
        if (!painted)
            throw std::runtime_error("the root is not painted in its colour");
        // The result serves as a prefix: file names are appended to it directly, with no separator
        // in between.
        icons = writeColourIcons(dir, colours);
        // The top byte is the alpha, ff for opaque. The colour constants leave it zero, so it has
        // to be added when an icon is written.
        writeIcon(icons + "indicator.png", 48, 0xff000000 | indicatorColour);
        // White stands for a sub menu's entry. No launcher uses it, and anyIcon() tests for it
        // separately.
        writeIcon(icons + "sub.png", 64, 0xffffffff);
    }

    // Header lines, then `menu` lines inside the default menu block.
    std::string configuration(const std::string &header, const std::string &items) {
        return "path " + icons + "\n" + header + "\nmenu\n" + items + "end\n";
    }
    // One launcher per colour whose command appends its name and $WID to a file.
    std::string launchers(int count = 8) {
        // The commands append, so a command that ran twice would show as two lines. For count 1
        // the result is the single line for red; a smaller count yields a prefix of what a larger
        // one yields, which the sub menu test uses. count may not exceed the 8 entries of
        // `colours`.
        std::string lines;
        for (int i = 0; i < count; ++i)
            lines += std::string("icon ") + colours[i].name + " \"echo " + colours[i].name +
                     " $WID >> " + dir.file("launched") + "\"\n";
        return lines;
    }
    // The new Daemon is constructed before the assignment destroys the old one. A test that starts
    // several must therefore stop and reset the previous one first, or two would run at once.
    void start(const std::string &content) { daemon = std::make_unique<Daemon>(server, dir, content); }

    Display *display() const { return server.display(); }
    // The screen under the menu window.
    Snapshot ring() const {
        int x, y;
        daemon->position(x, y);
        return Snapshot(display(), x, y, 256, 256);
    }
    // Waits for either state and returns false if it does not come. A test that opens the menu
    // again has to wait for the closing first, otherwise the next wait would be met by the menu
    // that is still open.
    bool waitMapped(bool mapped = true) {
        return mapped ? daemon->waitOpened() : daemon->waitClosed();
    }
    using Ready = std::function<bool(const Snapshot &)>;
    // The weakest sign that the ring has been drawn: one pixel in the exact colour of some icon.
    // Blended pixels do not count, so a ring of translucent icons alone would not pass.
    static bool anyIcon(const Snapshot &screen) {
        for (const auto &c : colours)
            if (screen.count(c.rgb) > 0)
                return true;
        return screen.count(0xffffff) > 0;
    }
    // The icon of colour a is drawn larger than that of b.
    static Ready larger(uint32_t a, uint32_t b) {
        // The margin of 200 pixels keeps equal icons from passing: at the even size both have 52 *
        // 52 = 2704. The colours are captured by value because the returned function outlives this
        // call.
        return [=](const Snapshot &screen) { return screen.count(a) > screen.count(b) + 200; };
    }
    // Most callers pass the condition that their last input should bring about, so that a ring at
    // rest from before that input is not accepted as the answer.
    Snapshot steadyRing(const Ready &ready = anyIcon) {
        // The qualification is needed: the plain name would find this member and hide the free
        // function.
        return RondureTest::steadyRing(display(), *daemon, ready);
    }
    // Waits for the first text a command writes. If none comes, the result is empty and the
    // caller's comparison fails. Where nothing is expected, tests read the file directly instead,
    // since this would sit out the whole time limit.
    std::string launched() const {
        std::string text;
        waitFor([&] {
            text = readFile(dir.file("launched"));
            return !text.empty();
        }, 5.0);
        return text;
    }
    void TearDown() override {
        // A picture of the failure, for whoever looks into it.
        if (HasFailure())
            screenshotForReview(server, "");
        // Null when the test never started a daemon or has already stopped and reset its last one.
        if (daemon) {
            // Standard error is left unchecked because a test may provoke a warning on purpose, as
            // the one for compositing without a manager does.
            expectHealthyStop(*daemon, Stderr::unchecked);
            struct stat info;
            EXPECT_NE(stat(daemon->socketPath().c_str(), &info), 0) << "socket file left behind";
        }
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // daemon goes before the directory with its files and before the server it is connected to.
    XServer server;
    TempDir dir;
    std::string icons;
    // The colour to expect wherever the ring draws nothing. It depends on whether a compositing
    // manager paints the root, so tests compare with this and not with rootColour.
    uint32_t backdrop;
    std::unique_ptr<Daemon> daemon;
};

// The instance name ties a window to a launcher: an instance "red" belongs to `icon red`. The
// class is the same for all clients, so it cannot tell them apart.
ClientOptions client(const std::string &title, const std::string &instance) {
    ClientOptions options;
    options.title = title;
    options.instance = instance;
    options.className = "Client";
    return options;
}

// Lower case without leading zeros, the form that both $WID and the window list use. Zero gives
// "0x0".
std::string hex(unsigned long value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

}  // namespace

// The window is looked up before any trigger is fired: the daemon creates it at the start and
// keeps it unmapped until it is wanted, so its attributes can be checked beforehand.
TEST_F(Menu, ButtonTriggerOpensADockCentredOnThePointer) {
    start(configuration("trigger button 3", launchers()));
    Window menu = daemon->menuWindow();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display(), menu, &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(attributes.width, 256);
    EXPECT_EQ(attributes.height, 256);
    auto types = atomListProperty(display(), menu, "_NET_WM_WINDOW_TYPE");
    EXPECT_EQ(types, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DOCK"});
    EXPECT_FALSE(daemon->mapped());

    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped()) << daemon->err();
    int x, y;
    daemon->position(x, y);
    // Half of 256 is 128, so a pointer at 400, 300 puts the top left corner at 272, 172.
    EXPECT_EQ(x, 400 - 128);
    EXPECT_EQ(y, 300 - 128);
    // The window manager neither frames nor lists it.
    EXPECT_FALSE(isManaged(display(), menu));
    // A reparenting window manager would have put a frame around the window, and its top level
    // would then be that frame.
    EXPECT_EQ(topLevelOf(display(), menu), menu);
}

TEST_F(Menu, PlacementKeepsTheWindowOnTheScreen) {
    start(configuration("trigger button 3\ntrigger key F12", launchers()));
    // A button trigger centres the window on the pointer; a key trigger moves it a further 90
    // left, so that the pointer lies on the ring. The result is then clamped to the 1024 by 768
    // screen. By button at x 1000: 1000 - 128 = 872, cut to 1024 - 256 = 768. By key at x 200: 200
    // - 128 - 90 = -18, raised to 0.
    const struct {
        bool byKey;
        int pointerX, pointerY, x, y;
    } cases[] = {
        {false, 1000, 300, 1024 - 256, 172},
        {false, 10, 10, 0, 0},
        {false, 500, 760, 372, 768 - 256},
        {true, 400, 300, 400 - 128 - 90, 172},
        {true, 200, 300, 0, 172},
        {true, 1020, 300, 1024 - 256, 172},
    };
    for (const auto &c : cases) {
        movePointer(display(), c.pointerX, c.pointerY);
        if (c.byKey)
            typeKey(display(), "F12");
        else
            clickButton(display(), 3);
        ASSERT_TRUE(waitMapped()) << c.pointerX << "," << c.pointerY;
        int x, y;
        daemon->position(x, y);
        EXPECT_EQ(x, c.x) << "pointer " << c.pointerX << "," << c.pointerY << " key " << c.byKey;
        EXPECT_EQ(y, c.y) << "pointer " << c.pointerX << "," << c.pointerY << " key " << c.byKey;
        // Out of the window, which closes it (fitts is off).
        movePointer(display(), c.pointerX < 512 ? 1000 : 20, c.pointerY < 384 ? 700 : 20);
        // The next case must begin with a closed menu, or its wait would succeed at once and read
        // the position of this one.
        ASSERT_TRUE(waitMapped(false));
    }
}

// With the pointer in the middle no icon is favoured, so the size can be stated exactly. 52 * 52 =
// 2704 pixels of a colour are reached only when the icon has finished growing and nothing covers
// it.
TEST_F(Menu, PointerAtTheCentreDrawsEveryIconAtTheEvenSize) {
    start(configuration("trigger button 3", launchers()));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    Snapshot screen = steadyRing([](const Snapshot &ring) {
        for (const auto &c : colours)
            if (ring.count(c.rgb) != 52 * 52)
                return false;
        return true;
    });
    // Radius 90, 8 items: 52 pixels each, none overlapping.
    for (const auto &c : colours)
        EXPECT_EQ(screen.count(c.rgb), 52 * 52) << c.name;
    // Outside the icons the window shows what lay below it.
    EXPECT_EQ(screen.at(272, 172), backdrop);
    // The window's centre. The pixel checked before it, 272, 172, is the window's top left corner.
    EXPECT_EQ(screen.at(400, 300), backdrop);
}

// Items run clockwise from the right: 0 right, 2 down, 4 left, 6 up. A pointer 80 right of the
// centre therefore selects item 0 and leaves item 4 the farthest away.
TEST_F(Menu, TheIconNearestThePointerIsTheLargest) {
    start(configuration("trigger button 3", launchers()));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    movePointer(display(), 480, 300);
    Snapshot screen = steadyRing(larger(colours[0].rgb, colours[4].rgb));
    // The number of pixels in an icon's exact colour serves as its drawn area, which works because
    // the icons are plain squares of one colour and opaque here.
    int count[8];
    for (int i = 0; i < 8; ++i)
        count[i] = screen.count(colours[i].rgb);
    for (int i = 1; i < 8; ++i)
        EXPECT_GT(count[0], count[i]) << colours[i].name;
    // Item 4 lies opposite the pointer and must be the smallest. The pairs compared after this are
    // 1 with 7, 2 with 6 and 3 with 5; up to a fifth of difference is allowed for rounding.
    for (int i = 0; i < 8; ++i) {
        if (i != 4) {
            EXPECT_LT(count[4], count[i]) << colours[i].name;
        }
    }
    // Mirror images about the pointer's direction get the same size.
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(count[i], count[8 - i], count[i] / 5) << colours[i].name;
    // The selected icon sits on the ring right of the centre.
    int x0, y0, x1, y1;
    ASSERT_TRUE(screen.bounds(colours[0].rgb, x0, y0, x1, y1));
    // bounds() gives the icon's outermost pixels, so half their sum is its middle: 400 plus the
    // radius of 90.
    EXPECT_NEAR((x0 + x1) / 2, 400 + 90, 6);
    EXPECT_NEAR((y0 + y1) / 2, 300, 12);
}

// Translucent icons blend with what lies below, so their exact colour vanishes from the screen
// altogether. That turns opacity into a simple count: many pixels for the selected icon, none for
// the others.
TEST_F(Menu, OnlyTheSelectedIconIsOpaque) {
    start(configuration("trigger button 3\nunfocused 128", launchers()));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    movePointer(display(), 300, 300);  // left: item 4
    // Cyan is item 4, and 1600 is the 40 * 40 that is asserted below.
    Snapshot screen = steadyRing([](const Snapshot &ring) { return ring.count(0x00ffff) > 1600; });
    for (int i = 0; i < 8; ++i) {
        if (i == 4) {
            EXPECT_GT(screen.count(colours[i].rgb), 40 * 40);
        } else {
            EXPECT_EQ(screen.count(colours[i].rgb), 0) << colours[i].name;
        }
    }
}

TEST_F(Menu, ItemsWithWindowsCarryTheIndicator) {
    // The client exists before the daemon starts, and its instance name makes it a window of the
    // red launcher.
    ClientWindow redClient(client("a red client", "red"));
    start(configuration("trigger button 3\nactive-indicator " + icons + "indicator.png",
                        launchers()));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    movePointer(display(), 480, 300);
    // The indicator alone is not enough to wait for, as it can be there before the icon has grown.
    // Both boxes have to come from the same resting picture.
    Snapshot screen = steadyRing([](const Snapshot &ring) {
        return ring.count(indicatorColour) > 0 && larger(colours[0].rgb, colours[4].rgb)(ring);
    });
    int rx0, ry0, rx1, ry1, ix0, iy0, ix1, iy1;
    ASSERT_TRUE(screen.bounds(colours[0].rgb, rx0, ry0, rx1, ry1));
    ASSERT_TRUE(screen.bounds(indicatorColour, ix0, iy0, ix1, iy1)) << "no indicator drawn";
    // A third of the icon, in its lower right corner, on that icon only.
    int side = rx1 - rx0 + 1;
    EXPECT_NEAR(ix1, rx1, 1);
    EXPECT_NEAR(iy1, ry1, 1);
    // For an icon 60 pixels wide the indicator should be about 20.
    EXPECT_NEAR(ix1 - ix0 + 1, side / 3, 2);
    // The count fills the bounding box exactly only if there is one solid rectangle. A second
    // indicator on another icon would stretch the box over pixels of other colours and break the
    // equality.
    EXPECT_EQ(screen.count(indicatorColour), (ix1 - ix0 + 1) * (iy1 - iy0 + 1));
}

TEST_F(Menu, TitleOnItsPlateInTheMiddle) {
    // The cartouche's 204060 is plateColour written out, and the font's 00ff80 is the text colour
    // that the pixel test below looks for.
    start(configuration("trigger button 3\ntitle 1\nfont Sans 12 00ff80\ncartouche 4 255 " +
                            std::string("204060"),
                        launchers()));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    // In the dead zone nothing is selected, so there is no title.
    Snapshot centre = steadyRing();
    // The plate comes only with a selected item, so none of its pixels may be present yet.
    EXPECT_EQ(centre.count(plateColour), 0);

    movePointer(display(), 480, 300);
    auto plate = [](const Snapshot &ring) { return ring.count(plateColour) > 0; };
    Snapshot screen = steadyRing(plate);
    int x0, y0, x1, y1;
    ASSERT_TRUE(screen.bounds(plateColour, x0, y0, x1, y1)) << "no plate";
    // The sum of both edges is compared with twice the centre, which avoids the rounding of a
    // division by two.
    EXPECT_NEAR(x0 + x1, 2 * 400, 2);
    EXPECT_NEAR(y0 + y1, 2 * 300, 2);
    int text = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // A pixel counts as text if its green is above 0x80 and its red below 0x40. The text's
            // 00ff80 passes, the plate's 204060 fails on green with 0x40, and smoothed glyph edges
            // pass while they are closer to the text than to the plate.
            uint32_t p = screen.at(x, y);
            text += (p >> 8 & 0xff) > 0x80 && (p >> 16) < 0x40;
        }
    EXPECT_GT(text, 20) << "no title text on the plate";

    // A longer title gives a wider plate.
    movePointer(display(), 400, 380);  // down: item 2, "blue"
    // The plate for "red" may still be on the screen, and it would satisfy the first condition.
    // Waiting for blue to outgrow red as well makes sure that the new title is measured.
    Snapshot blue = steadyRing([&](const Snapshot &ring) {
        return plate(ring) && larger(colours[2].rgb, colours[0].rgb)(ring);
    });
    int bx0, by0, bx1, by1;
    ASSERT_TRUE(blue.bounds(plateColour, bx0, by0, bx1, by1));
    EXPECT_GT(bx1 - bx0, x1 - x0);
    // The height must not depend on the title's length.
    EXPECT_EQ(by1 - by0, y1 - y0);
}

// The name is both the file to load and the title to draw. With two items, item 0 is on the right,
// so the pointer at 480, 300 selects the long one.
TEST_F(Menu, LongTitlesAreCutToHalfTheWindowLessForty) {
    const std::string name = "averyveryverylongiconnamethatcannotfit";
    writeIcon(icons + name + ".png", 64, 0xff00ff00);
    start(configuration("trigger button 3\ntitle 1\ncartouche 4 255 204060",
                        "icon " + name + "\nicon red\n"));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    movePointer(display(), 480, 300);
    Snapshot screen = steadyRing([](const Snapshot &ring) { return ring.count(plateColour) > 0; });
    int x0, y0, x1, y1;
    ASSERT_TRUE(screen.bounds(plateColour, x0, y0, x1, y1));
    // Text narrower than 128 - 40, plus three radii.
    EXPECT_LT(x1 - x0 + 1, 88 + 12);
    // The lower bound proves that the title was shortened and not left out: an empty plate would
    // be far narrower.
    EXPECT_GT(x1 - x0 + 1, 60);
}

// The menu is opened over a managed client, and the command must get that client's id although the
// pointer is over the window manager's frame.
TEST_F(Menu, ReleasingLaunchRunsTheCommandWithTheWindowBelow) {
    ClientOptions options = client("under", "under");
    options.x = 300;
    options.y = 200;
    options.width = 300;
    options.height = 250;
    ClientWindow under(options);
    start(configuration("trigger button 3\nbutton 1 Launch", launchers()));
    // The window manager may place the window elsewhere than asked, so the frame is looked up and
    // its real origin on the root is used for all pointer positions.
    Window frame = topLevelOf(display(), under.id());
    int cx, cy;
    Window child;
    XTranslateCoordinates(display(), frame, server.root(), 0, 0, &cx, &cy, &child);
    movePointer(display(), cx + 150, cy + 120);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    // From 150 to 230 is 80 to the right of the menu's centre, which selects item 0.
    movePointer(display(), cx + 230, cy + 120);
    steadyRing(larger(colours[0].rgb, colours[4].rgb));
    clickButton(display(), 1);
    // The client, not the frame the pointer found: the id rondurectl lists.
    ASSERT_NE(frame, under.id());
    // The whole file is compared, so a second line from a command run twice would fail as well.
    EXPECT_EQ(launched(), "red " + hex(under.id()) + "\n");
    EXPECT_TRUE(waitMapped(false));
    ChildProcess list({RONDURECTL_BINARY, "-l"});
    ASSERT_EQ(list.wait(10), 0) << list.err();
    EXPECT_NE(list.out().find("Window " + hex(under.id()) + "\n\tTitle: \"under\""),
              std::string::npos)
        << list.out();
}

// No client lies under 700, 500. The command must still run, with 0 for the window.
TEST_F(Menu, WidIsZeroOverTheBareRoot) {
    start(configuration("trigger button 3\nbutton 1 Launch", launchers()));
    movePointer(display(), 700, 500);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    movePointer(display(), 700, 410);  // up: item 6
    steadyRing(larger(colours[6].rgb, colours[2].rgb));
    clickButton(display(), 1);
    EXPECT_EQ(launched(), "orange 0x0\n");
}

// A `button` binding acts on the release. The test splits the click in two and checks that nothing
// happens in between.
TEST_F(Menu, ButtonPressAloneDoesNothing) {
    start(configuration("trigger button 3\nbutton 1 Launch", launchers()));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    movePointer(display(), 480, 300);
    steadyRing(larger(colours[0].rgb, colours[4].rgb));
    pressButton(display(), 1);
    // The same state a little later: still open, nothing started.
    steadyRing();
    EXPECT_TRUE(daemon->mapped());
    // Read directly: launched() would wait in vain for a text that must not come.
    EXPECT_EQ(readFile(dir.file("launched")), "");
    releaseButton(display(), 1);
    EXPECT_EQ(launched(), "red 0x0\n");
}

// One gesture with one button held throughout: the press opens the menu, the motion selects, the
// release launches. The release must therefore be taken by the menu although the press came before
// it was open.
TEST_F(Menu, ButtonDownTriggerLaunchesOnRelease) {
    start(configuration("trigger button-down 2\nbutton 2 Launch", launchers()));
    movePointer(display(), 400, 300);
    pressButton(display(), 2);
    ASSERT_TRUE(waitMapped());
    movePointer(display(), 480, 300);
    steadyRing(larger(colours[0].rgb, colours[4].rgb));
    releaseButton(display(), 2);
    EXPECT_EQ(launched(), "red 0x0\n");
    EXPECT_TRUE(waitMapped(false));
}

// No trigger is configured, so only the request can open the menu. The second menu block has a
// single cyan launcher, which tells the two menus apart by colour.
TEST_F(Menu, ShowRequestOpensTheMenuAtThePointer) {
    start(configuration("", launchers()) + "menu other\nicon cyan\nend\n");
    movePointer(display(), 500, 400);
    EXPECT_EQ(daemon->show(), 0);
    ASSERT_TRUE(waitMapped()) << daemon->err();
    int x, y;
    daemon->position(x, y);
    EXPECT_EQ(x, 500 - 128);
    EXPECT_EQ(y, 400 - 128);
    EXPECT_EQ(steadyRing([](const Snapshot &ring) { return ring.count(colours[0].rgb) == 52 * 52; }).count(colours[0].rgb), 52 * 52);
    movePointer(display(), 50, 50);
    ASSERT_TRUE(waitMapped(false));

    // A named menu; a menu that does not exist opens nothing, and the
    // second start says so.
    movePointer(display(), 500, 400);
    // The request reports the unknown name through its exit status, 255. The valid request that
    // follows shows that the daemon still answers.
    EXPECT_EQ(daemon->show("nosuchmenu"), 255);
    EXPECT_EQ(daemon->show("other"), 0);
    ASSERT_TRUE(waitMapped());
    Snapshot other = steadyRing([](const Snapshot &ring) { return ring.count(0x00ffff) > 0; });
    EXPECT_GT(other.count(0x00ffff), 0);
    // Red belongs to the default menu only, so its absence proves that the named one was opened.
    EXPECT_EQ(other.count(colours[0].rgb), 0);
}

TEST_F(Menu, ShowNextVisitsTheItemsWindowsInTurn) {
    ClientWindow first(client("red one", "red"));
    ClientWindow second(client("red two", "red"));
    start(configuration("trigger button 3\nbutton 1 ShowNext\nbutton 2 ShowPrevious",
                        launchers()));
    // One full round: open, point at item 0, click, wait for the closing. An assertion that fails
    // in here returns from the lambda only, not from the test.
    auto choose = [&](unsigned int button) {
        movePointer(display(), 600, 400);
        clickButton(display(), 3);
        ASSERT_TRUE(waitMapped());
        movePointer(display(), 680, 400);
        steadyRing(larger(colours[0].rgb, colours[4].rgb));
        clickButton(display(), button);
        ASSERT_TRUE(waitMapped(false));
    };
    // ShowNext goes first, second and then wraps round to first; ShowPrevious from there wraps
    // backwards to second. The order is that in which the clients were created.
    const struct {
        unsigned int button;
        const ClientWindow &expected;
    } steps[] = {{1, first}, {1, second}, {1, first}, {2, second}};
    for (const auto &step : steps) {
        choose(step.button);
        // Activation passes through the window manager and takes effect some time after the menu
        // has closed, hence the polling.
        EXPECT_TRUE(waitFor([&] { return activeWindow(display()) == step.expected.id(); }))
            << "active " << hex(activeWindow(display())) << ", wanted "
            << hex(step.expected.id());
    }
    // As long as the item has windows, its command must not run.
    EXPECT_EQ(readFile(dir.file("launched")), "");
}

// Counterpart of the previous test: with no window to show, the same action falls back to
// launching.
TEST_F(Menu, ShowNextWithoutWindowsRunsTheCommand) {
    start(configuration("trigger button 3\nbutton 1 ShowNext", launchers()));
    movePointer(display(), 600, 400);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    movePointer(display(), 680, 400);
    steadyRing(larger(colours[0].rgb, colours[4].rgb));
    clickButton(display(), 1);
    EXPECT_EQ(launched(), "red 0x0\n");
}

// `key` acts on the press and `key-up` on the release, so each of the two bindings is tried in its
// own way on the red client.
TEST_F(Menu, HideAndCloseKeysActOnTheItemsWindow) {
    ClientWindow red(client("red one", "red"));
    start(configuration("trigger button 3\nkey h Hide\nkey-up c Close", launchers()));
    auto open = [&] {
        movePointer(display(), 600, 400);
        clickButton(display(), 3);
        ASSERT_TRUE(waitMapped());
        movePointer(display(), 680, 400);
        steadyRing(larger(colours[0].rgb, colours[4].rgb));
    };
    open();
    typeKey(display(), "h");
    ASSERT_TRUE(waitMapped(false));
    // The window manager records the hiding in WM_STATE, which is what the test reads, some time
    // after the menu has closed.
    EXPECT_TRUE(waitFor([&] { return wmState(display(), red.id()) == IconicState; }))
        << "WM_STATE " << wmState(display(), red.id());

    // The client is still iconic from the first half, so Close also has to find a hidden window as
    // the item's window.
    open();
    // Close is bound to the release: the press alone leaves the menu open.
    pressKey(display(), "c");
    steadyRing();
    EXPECT_TRUE(daemon->mapped());
    // The client reports a request to close itself, which shows that it is asked and not simply
    // killed.
    EXPECT_FALSE(red.deleteRequested());
    releaseKey(display(), "c");
    ASSERT_TRUE(waitMapped(false));
    EXPECT_TRUE(waitFor([&] { return red.deleteRequested(); }));
}

TEST_F(Menu, KeyBindingsGrabTheKeyboardAndPointer) {
    // It is the `key` line that makes the menu take the grabs; a configuration with buttons alone
    // does without them.
    start(configuration("trigger button 3\nkey Escape Disappear\nbutton 1 Launch", launchers()));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    // With the grabs no other client can take the pointer.
    EXPECT_EQ(XGrabPointer(display(), server.root(), False, ButtonPressMask, GrabModeAsync,
                           GrabModeAsync, None, None, CurrentTime),
              AlreadyGrabbed);
    // The keyboard is grabbed too, so Escape reaches the daemon wherever
    // the focus is.
    typeKey(display(), "Escape");
    ASSERT_TRUE(waitMapped(false));
    // The grab is probed by trying to take it. The release may follow the unmapping by a moment,
    // so the attempt is repeated until it succeeds.
    EXPECT_TRUE(waitFor([&] {
        int result = XGrabPointer(display(), server.root(), False, ButtonPressMask,
                                  GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        // A successful probe leaves the pointer grabbed by the test itself, so it must be given
        // back.
        if (result == GrabSuccess)
            XUngrabPointer(display(), CurrentTime);
        return result == GrabSuccess;
    })) << "the daemon kept its pointer grab";
}

// The round without fitts runs first and launches nothing, so the file is still empty when the
// second round reads it.
TEST_F(Menu, LeavingTheWindowClosesTheMenuUnlessFitts) {
    for (bool fitts : {false, true}) {
        SCOPED_TRACE(fitts ? "fitts on" : "fitts off");
        start(configuration(std::string("trigger button 3\nbutton 1 Launch\nfitts ") +
                                (fitts ? "1" : "0"),
                            launchers()));
        movePointer(display(), 400, 300);
        clickButton(display(), 3);
        ASSERT_TRUE(waitMapped());
        steadyRing();
        // The window ends at 272 + 256 = 528, so 900 is far outside it. The height stays that of
        // the centre, and the direction still points at item 0.
        movePointer(display(), 900, 300);
        if (!fitts) {
            EXPECT_TRUE(waitMapped(false));
        } else {
            steadyRing(larger(colours[0].rgb, colours[4].rgb));
            EXPECT_TRUE(daemon->mapped());
            // A release anywhere acts on the item nearest in angle.
            clickButton(display(), 1);
            EXPECT_EQ(launched(), "red 0x0\n");
            EXPECT_TRUE(waitMapped(false));
        }
        EXPECT_EQ(daemon->stop(), 0);
        // Resetting here lets the next round start a fresh daemon, and TearDown() finds nothing
        // left to stop after the last one.
        daemon.reset();
    }
}

TEST_F(Menu, CentreActionDecidesInTheDeadZone) {
    // For each word: whether the menu survives the click and what the file must then hold. Only
    // the last case launches anything.
    const struct {
        const char *word;
        bool staysOpen;
        const char *launched;
    } cases[] = {
        {"Ignore", true, ""},
        {"Disappear", false, ""},
        {"NearestIcon", false, "red 0x0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        // Commands append to this file and launched() returns at the first text it sees, so a
        // leftover from an earlier case would be taken for this one's.
        removeTree(dir.file("launched"));
        start(configuration(std::string("trigger button 3\nbutton 1 Launch\ncentre ") + c.word,
                            launchers()));
        movePointer(display(), 400, 300);
        clickButton(display(), 3);
        ASSERT_TRUE(waitMapped());
        steadyRing();
        clickButton(display(), 1);
        if (c.staysOpen) {
            steadyRing();
            EXPECT_TRUE(daemon->mapped());
        } else {
            EXPECT_TRUE(waitMapped(false));
        }
        // launched() waits for text and is used only where some is expected; for the empty cases a
        // direct read is enough.
        EXPECT_EQ(*c.launched ? launched() : readFile(dir.file("launched")), c.launched);
        EXPECT_EQ(daemon->stop(), 0);
        daemon.reset();
    }
}

TEST_F(Menu, SubMenuEntrySwitchesTheRing) {
    // The outer ring gets red and the sub menu. The other seven launchers are obtained by cutting
    // the text of launchers(1), which is exactly the beginning of launchers(8), off the longer
    // string.
    start(configuration("trigger button 3\nbutton 1 Launch",
                        launchers(1) + "menu sub\n" + launchers(8).substr(launchers(1).size()) +
                            "end\n"));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    movePointer(display(), 320, 300);  // left: the sub menu's entry
    // In the dead zone both items of this ring have the same size.
    Snapshot top = steadyRing(larger(0xffffff, colours[0].rgb));
    EXPECT_GT(top.count(0xffffff), 40 * 40);
    EXPECT_GT(top.count(colours[0].rgb), 0);
    clickButton(display(), 1);
    // Red is in the outer ring only. The second condition is needed because a ring with no icons
    // drawn yet would also be without red.
    Snapshot sub = steadyRing([](const Snapshot &ring) { return ring.count(colours[0].rgb) == 0 && anyIcon(ring); });
    // The sub menu replaces the ring in the same window, so the window must not have closed in
    // between.
    EXPECT_TRUE(daemon->mapped()) << daemon->err();
    EXPECT_EQ(sub.count(colours[0].rgb), 0);
    for (int i = 1; i < 8; ++i)
        EXPECT_GT(sub.count(colours[i].rgb), 0) << colours[i].name;
    EXPECT_EQ(readFile(dir.file("launched")), "");
    // The sub ring's own launcher then runs.
    movePointer(display(), 480, 300);
    // In the sub ring the first item is green, so it now sits on the right, where red was in the
    // outer one.
    steadyRing(larger(colours[1].rgb, colours[4].rgb));
    clickButton(display(), 1);
    EXPECT_EQ(launched(), "green 0x0\n");
}

TEST_F(Menu, SpinActionsTurnTheRing) {
    start(configuration("trigger button 3\nbutton 4 SpinNext\nbutton 5 SpinPrevious\n"
                        "button 1 Launch",
                        launchers()));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    movePointer(display(), 480, 300);
    Snapshot before = steadyRing(larger(colours[0].rgb, colours[4].rgb));
    int x0, y0, x1, y1;
    ASSERT_TRUE(before.bounds(colours[0].rgb, x0, y0, x1, y1));
    // One item forward: item 7 comes to the pointer.
    clickButton(display(), 4);
    Snapshot after = steadyRing(larger(colours[7].rgb, colours[0].rgb));
    EXPECT_TRUE(daemon->mapped());
    EXPECT_GT(after.count(colours[7].rgb), after.count(colours[0].rgb));
    clickButton(display(), 1);
    // The launch goes by what lies under the pointer after the turn and not by the item's place in
    // the configuration: purple is item 7, and the pointer has not moved.
    EXPECT_EQ(launched(), "purple 0x0\n");
}

TEST_F(Menu, BackgroundModeKeepsTheOldLookBelowTheMenu) {
    start(configuration("trigger button 3", launchers()));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    steadyRing();
    // A window appears below the menu while it is open.
    XSetWindowAttributes attributes{};
    // Keeps the window manager away from the window, so its place and stacking stay as set here.
    attributes.override_redirect = True;
    attributes.background_pixel = 0x00c000;
    // From 252 to 548 across and 152 to 448 down, 20 pixels more on each side than the menu. That
    // rim is where the test can see the window itself.
    Window below = XCreateWindow(display(), server.root(), 252, 152, 296, 296, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attributes);
    // Stacked below the menu before it is mapped, so the pointer never
    // leaves the menu.
    XWindowChanges changes{};
    changes.sibling = daemon->menuWindow();
    changes.stack_mode = Below;
    XConfigureWindow(display(), below, CWSibling | CWStackMode, &changes);
    XMapWindow(display(), below);
    // Makes sure that the server has handled the requests before the pointer moves and the ring is
    // read.
    XSync(display(), False);
    movePointer(display(), 480, 300);
    Snapshot screen = steadyRing(larger(colours[0].rgb, colours[4].rgb));
    // This pixel lies in the rim outside the menu, so it proves that the window is really there.
    // Without it the two checks below would pass for a window that never appeared.
    EXPECT_EQ(Snapshot(display(), 260, 160, 1, 1).at(260, 160), 0x00c000u) << "no window below";
    // Inside the menu the old colour must remain, even though the motion has made the daemon draw
    // again: the ring is painted over the picture taken at opening.
    EXPECT_EQ(screen.at(273, 173), backdrop);
    EXPECT_EQ(screen.count(0x00c000), 0);
    XDestroyWindow(display(), below);
}

TEST_F(Menu, WindowLargerThanTheScreenReadsBackOnlyWhatIsOnIt) {
    // 1000 fits the screen's width but not its height of 768, so 232 rows of the window lie below
    // the bottom edge.
    start(configuration("trigger button 3\nsize 1000", launchers()));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped()) << daemon->err();
    int x, y;
    daemon->position(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The ring's centre is at 500, 500; item 0 lies right of it.
    bool drawn = waitFor([&] {
        // The whole screen is read here, not the window's rectangle, part of which is off the
        // screen and cannot be read back.
        Snapshot screen(display(), 0, 0, 1024, 768);
        return screen.count(colours[0].rgb) > 100 && screen.at(500, 500) == backdrop;
    });
    EXPECT_TRUE(drawn);
    // Motion makes the ring change once more, this time towards the corner; the daemon has to
    // survive drawing a window that is partly off the screen.
    movePointer(display(), 1020, 760);
    EXPECT_TRUE(daemon->alive()) << daemon->err();
}

// These run the program directly and not through the fixture, because the daemon is meant to end
// during its start.
TEST(Startup, WindowSizesThatCannotWorkAreRefused) {
    XServer server(XServerOptions{true});
    TempDir dir;
    // 7 is just below the smallest size that works, which TheSmallestRingOpens covers with 8. The
    // limits hold for each side on its own: one small height or one large width is enough to be
    // refused, whatever the other side is.
    const struct {
        const char *size;
        const char *message;
    } cases[] = {
        {"size 7", "window too small\n"},
        {"size 0", "window too small\n"},
        {"size -5", "window too small\n"},
        {"width 300\nheight 6", "window too small\n"},
        {"size 23171", "window too large\n"},
        {"width 40000\nheight 100", "window too large\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        // The size goes after the menu block and without a final newline, so the last line of the
        // file must be accepted unterminated.
        std::string configuration = dir.write("rondurerc", std::string("trigger button 3\nmenu\nicon a\nend\n") + c.size);
        // HOME points into the temporary directory, which keeps the home of whoever runs the test
        // out of it.
        ChildProcess launcher({RONDURE_BINARY, "-r", configuration}, {{"HOME", dir.path()}});
        EXPECT_EQ(launcher.wait(10), 255);
        // The forked daemon is ours once the launcher has ended; it is the
        // only child that can end here.
        int status = -1;
        waitFor([&] {
            int raw;
            // WNOHANG makes the call return at once. Zero means that no child has ended yet and a
            // negative result that there is none to wait for; both count as "try again", and if
            // nothing ends, status stays -1 and the check fails.
            if (waitpid(-1, &raw, WNOHANG) <= 0)
                return false;
            status = decodeStatus(raw);
            return true;
        }, 10.0);
        EXPECT_EQ(status, 255);
        // Refused before any X request could go wrong.
        EXPECT_EQ(launcher.err(), c.message);
    }
}

TEST_F(Menu, TheSmallestRingOpens) {
    // A window of 8 around 400, 300 spans 396 to 403 across and 296 to 303 down. The first motion
    // below stays inside it, close to the centre, and the second leaves it.
    start(configuration("trigger button 3\nsize 8", launchers()));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped()) << daemon->err();
    movePointer(display(), 402, 301);
    movePointer(display(), 600, 300);
    ASSERT_TRUE(waitMapped(false));
}

// Without a compositing manager a 32-bit window would show as an opaque
// square: the daemon warns and paints over the screen instead.
TEST_F(Menu, CompositingWithoutAManagerPaintsOverTheScreen) {
    start(configuration("trigger button 3\ncompositing 1", launchers()));
    EXPECT_EQ(daemon->err(), "warning: compositing 1 without a compositing manager: drawing over "
                             "a copy of the screen instead in line 3\n");
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display(), daemon->menuWindow(), &attributes));
    // With the real transparency this would be 32; the fallback uses an ordinary window of the
    // screen's own depth.
    EXPECT_EQ(attributes.depth, DefaultDepth(display(), DefaultScreen(display())));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped()) << daemon->err();
    Snapshot screen = steadyRing();
    screenshotForReview(server, "");
    // A point just inside the window's corner, far from any icon, where an opaque square would
    // hide the backdrop.
    EXPECT_EQ(screen.at(screen.left + 2, screen.top + 2), backdrop);
    EXPECT_GT(screen.count(colours[0].rgb), 0);
}

namespace {

// The same daemon with real transparency under xcompmgr.
class CompositedMenu : public Menu {
protected:
    // Runs the server with its compositing manager, which also changes the expected backdrop to
    // grey.
    CompositedMenu() : Menu(true) {}
};

}  // namespace

TEST_F(CompositedMenu, RingIsDrawnOverWhatLiesBelow) {
    start(configuration("trigger button 3\nbutton 1 Launch\ncompositing 1", launchers()));
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display(), daemon->menuWindow(), &attributes));
    // Depth 32 carries an alpha channel, which the compositing manager needs to blend the window
    // with what lies below.
    EXPECT_EQ(attributes.depth, 32);
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped()) << daemon->err();
    Snapshot centre = steadyRing([](const Snapshot &ring) {
        for (const auto &c : colours)
            if (ring.count(c.rgb) != 52 * 52)
                return false;
        return true;
    });
    for (const auto &c : colours)
        EXPECT_EQ(centre.count(c.rgb), 52 * 52) << c.name;
    EXPECT_EQ(centre.at(272, 172), backdrop);
    EXPECT_EQ(centre.at(400, 300), backdrop);

    // A window that appears below the open menu shows through it at once.
    XSetWindowAttributes below{};
    below.override_redirect = True;
    below.background_pixel = 0x00c000;
    Window window = XCreateWindow(display(), server.root(), 252, 152, 296, 296, 0, CopyFromParent,
                                  InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                  &below);
    // Stacking the window below the menu before it is mapped keeps it from covering the menu even
    // for a moment.
    XWindowChanges changes{};
    changes.sibling = daemon->menuWindow();
    changes.stack_mode = Below;
    XConfigureWindow(display(), window, CWSibling | CWStackMode, &changes);
    XMapWindow(display(), window);
    XSync(display(), False);
    // The opposite of the background mode: no input is given, yet the new window has to show in
    // the gaps, because the blending is done live and not from a copy.
    Snapshot through = steadyRing([](const Snapshot &ring) { return ring.at(273, 173) == 0x00c000; });
    EXPECT_EQ(through.at(273, 173), 0x00c000u);
    // The icons themselves are opaque and must not change with what lies behind them.
    EXPECT_EQ(through.count(colours[0].rgb), 52 * 52);
    XDestroyWindow(display(), window);

    movePointer(display(), 480, 300);
    steadyRing(larger(colours[0].rgb, colours[4].rgb));
    clickButton(display(), 1);
    EXPECT_EQ(launched(), "red 0x0\n");
    EXPECT_TRUE(waitMapped(false));
}

TEST_F(CompositedMenu, TitlePlateAndTranslucentIcons) {
    start(configuration("trigger button 3\ncompositing 1\nunfocused 128\ntitle 1\n"
                        "cartouche 4 255 204060",
                        launchers()));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped()) << daemon->err();
    movePointer(display(), 480, 300);
    // 60 * 60 = 3600 is well above the even size of 2704, so red has really grown before anything
    // is measured.
    Snapshot screen = steadyRing([](const Snapshot &ring) {
        return ring.count(plateColour) > 0 && ring.count(colours[0].rgb) > 60 * 60;
    });
    int x0, y0, x1, y1;
    ASSERT_TRUE(screen.bounds(plateColour, x0, y0, x1, y1));
    EXPECT_NEAR(x0 + x1, 2 * 400, 2);
    EXPECT_NEAR(y0 + y1, 2 * 300, 2);
    // The other icons are half opaque over the backdrop (not over
    // themselves, which would make them three quarters opaque).
    EXPECT_EQ(screen.count(colours[4].rgb), 0);
    // Blends a colour at 128 of 255 over the backdrop, channel by channel. For cyan over 808080
    // the red is 128 + (0 - 128) * 128 / 255 = 64 and green and blue are 128 + 127 * 128 / 255 =
    // 191, together 0x40bfbf. The channels are held as int because the difference may be negative.
    auto half = [&](uint32_t rgb) {
        uint32_t mixed = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            int b = backdrop >> shift & 0xff, c = rgb >> shift & 0xff;
            mixed |= uint32_t(b + (c - b) * 128 / 255) << shift;
        }
        return mixed;
    };
    EXPECT_GT(screen.count(half(colours[4].rgb)), 20 * 20) << std::hex << "backdrop " << backdrop << ", wanted " << half(colours[4].rgb);
}

// Opened by key at 400, 300, the window starts at 400 - 128 - 90 = 182 and the ring's centre is at
// 310, 300. Without moving, the pointer is thus already on the item at the right, which on the
// second opening must be the one chosen last.
TEST_F(Menu, KeyTriggerBringsTheLastChosenItemToThePointer) {
    start(configuration("trigger key F12\nbutton 1 Launch", launchers()));
    movePointer(display(), 400, 300);
    typeKey(display(), "F12");
    ASSERT_TRUE(waitMapped());
    // The pointer lies on the ring right of the centre (310, 300).
    steadyRing(larger(colours[0].rgb, colours[4].rgb));
    movePointer(display(), 310 - 57, 300 + 57);  // item 3, down left
    steadyRing(larger(colours[3].rgb, colours[7].rgb));
    clickButton(display(), 1);
    ASSERT_EQ(launched(), "yellow 0x0\n");
    ASSERT_TRUE(waitMapped(false));

    // Removes the first launch, so that the text read at the end can only come from the second.
    removeTree(dir.file("launched"));
    movePointer(display(), 400, 300);
    typeKey(display(), "F12");
    ASSERT_TRUE(waitMapped());
    Snapshot screen = steadyRing(larger(colours[3].rgb, colours[0].rgb));
    // Being larger than red is not enough: item 3 has to be the largest of all, which means that
    // the ring was turned to bring it under the pointer.
    for (int i = 0; i < 8; ++i) {
        if (i != 3) {
            EXPECT_GT(screen.count(colours[3].rgb), screen.count(colours[i].rgb)) << colours[i].name;
        }
    }
    clickButton(display(), 1);
    EXPECT_EQ(launched(), "yellow 0x0\n");
}

TEST_F(Menu, TitlesAreDrawnAsUtf8OrElseLatin1) {
    // The same five letters: as UTF-8, as Latin-1 bytes, and without accents.
    const char *instances[] = {"first", "second", "third"};
    // Each client gets an icon named after its instance, in red, green and blue, so the picture
    // shows which of the windows is selected.
    for (int i = 0; i < 3; ++i)
        writeIcon(icons + instances[i] + ".png", 64, 0xff000000 | colours[i].rgb);
    // Five accented letters take ten bytes in UTF-8 but five in Latin-1, and the Latin-1 bytes are
    // not valid UTF-8. The titles therefore test both ways of reading, with the plain letters as
    // the measure for the width.
    ClientWindow utf8(client("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "first"));
    ClientWindow latin1(client("\xe9\xe9\xe9\xe9\xe9", "second"));
    ClientWindow plain(client("eeeee", "third"));
    start(configuration("trigger button 3\ntitle 1\ncartouche 4 255 204060", "*\n"));
    movePointer(display(), 400, 300);
    clickButton(display(), 3);
    ASSERT_TRUE(waitMapped());
    // Three window items: right, down left, up left.
    const struct {
        // Points about 80 from the centre, 120 degrees apart, with y growing downwards: 40 to the
        // left and 69 down gives a distance of 79.8.
        int x, y;
    } directions[] = {{480, 300}, {360, 369}, {360, 231}};
    int widths[3];
    for (int i = 0; i < 3; ++i) {
        movePointer(display(), directions[i].x, directions[i].y);
        // The plate of the previous title may still be showing, so the icon of this window must
        // also have outgrown both others. For i = 2 the remainders give 0 and 1.
        Snapshot screen = steadyRing([&](const Snapshot &ring) {
            return ring.count(plateColour) > 0 &&
                   larger(colours[i].rgb, colours[(i + 1) % 3].rgb)(ring) &&
                   larger(colours[i].rgb, colours[(i + 2) % 3].rgb)(ring);
        });
        int x0, y0, x1, y1;
        ASSERT_TRUE(screen.bounds(plateColour, x0, y0, x1, y1)) << i;
        widths[i] = x1 - x0 + 1;
    }
    // One glyph per byte would make the UTF-8 title about twice as wide.
    EXPECT_NEAR(widths[0], widths[2], 3) << "UTF-8 " << widths[0] << ", plain " << widths[2];
    EXPECT_NEAR(widths[1], widths[2], 3) << "Latin-1 " << widths[1] << ", plain " << widths[2];
}

namespace {

// Every frame the daemon puts on the menu window, as the damage it reports.
class FrameCounter {
public:
    // Must be created before the drawing that is to be counted. Raw rectangles report every
    // drawing operation as an event of its own; the other levels merge damage until it is
    // subtracted, and frames would be lost. The final sync makes sure that the server is watching
    // before the caller goes on.
    FrameCounter(Display *display_, Window window) : display(display_) {
        int major = 1, minor = 1;
        XDamageQueryExtension(display, &damageEvent, &damageError);
        XDamageQueryVersion(display, &major, &minor);
        damage = XDamageCreate(display, window, XDamageReportRawRectangles);
        XSync(display, False);
    }
    ~FrameCounter() {
        XDamageDestroy(display, damage);
        // Before the daemon and its window, which take the damage with them.
        XSync(display, False);
    }
    // The frames since the last call: each is one put of the whole window.
    int take() {
        // Fetches the events the server has already sent, so that the loop sees them without
        // blocking.
        XSync(display, False);
        int frames = 0;
        // The queue is emptied completely: events of other kinds on this connection are thrown
        // away, and a second call counts only what came after the first.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // Extensions get their event numbers from the server at run time, so the type is the
            // queried base plus the offset.
            if (event.type == damageEvent + XDamageNotify)
                ++frames;
        }
        return frames;
    }

private:
    // Borrowed from the caller, and it must outlive the counter, whose destructor still uses it.
    Display *display;
    int damageEvent = 0, damageError = 0;
    Damage damage = 0;
};

// What the daemon drew before motion came as events: a frame on every tick
// for as long as the ring, with the pointer resting, asked for one.
int framesOf(Rondure::PieLayout &layout, int x, int y) {
    // Steps the layout exactly as a drawing loop would, and leaves it in its resting state so that
    // a spin can be started from there. x and y are relative to the window. The limit of 1000 ends
    // a layout that never comes to rest; the count then fails the comparison.
    int frames = 0;
    while (layout.needsRedraw(x, y) && frames < 1000) {
        ++frames;
        layout.advance();
    }
    return frames;
}

// The kernel lists voluntary and involuntary switches on two lines that share this ending, and
// both are added up. A sleeping process gains almost none, so the difference between two calls
// tells whether it kept waking.
long contextSwitches(pid_t pid) {
    std::istringstream status(readProcessFile("/proc/" + std::to_string(pid) + "/status"));
    long total = 0;
    for (std::string line; std::getline(status, line);)
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

// With key bindings the menu grabs the pointer, and motion comes from
// anywhere; without, only over the menu window.
const struct {
    const char *name;
    // Lines for configuration(). The two modes differ only in the key binding, which brings the
    // grabs.
    const char *header;
} inputModes[] = {
    {"without grabs", "trigger button 3\nbutton 4 SpinNext"},
    {"with grabs", "trigger button 3\nbutton 4 SpinNext\nkey Escape Disappear"},
};

}  // namespace

// Runs the layout code in the test beside the daemon and expects as many frames on the window as
// the model takes steps. More would mean needless drawing, fewer a skipped step.
TEST_F(Menu, OpeningAndSpinDrawAsManyFramesAsTheirSteps) {
    for (const auto &mode : inputModes) {
        SCOPED_TRACE(mode.name);
        start(configuration(mode.header, launchers()));
        // Held by pointer so that it can be destroyed before the daemon and its window. It is
        // created while the menu is still closed, so it sees the opening from the first frame.
        auto counting = std::make_unique<FrameCounter>(display(), daemon->menuWindow());
        FrameCounter &counter = *counting;
        movePointer(display(), 400, 300);
        clickButton(display(), 3);
        ASSERT_TRUE(waitMapped());
        // The loop sleeps without a time-out once the ring rests.
        ASSERT_TRUE(waitFor([&] { return daemon->idle() && daemon->mapped(); }));
        Rondure::PieLayout layout(256, 256);
        layout.open(0.9);
        // An idle daemon has sent its last frame, which the server may not
        // have handled yet: the count is awaited, and what comes later shows
        // as one too many in the spin's.
        const int opening = framesOf(layout, 128, 128);
        int opened = 0;
        // take() returns only what is new, so the counts are summed up over the polls.
        waitFor([&] { return (opened += counter.take()) >= opening; });
        EXPECT_EQ(opened, opening) << "opening";

        clickButton(display(), 4);
        // The model continues from where its opening ended, just as the daemon does, with eight
        // items and one step forward.
        layout.startSpin(8, 1);
        const int spin = framesOf(layout, 128, 128);
        int spun = 0;
        // The first frame has to be seen before idleness is asked for: right after the click the
        // daemon may still be asleep and would pass for having finished.
        ASSERT_TRUE(waitFor([&] { return (spun += counter.take()) > 0; })) << "no spin";
        ASSERT_TRUE(waitFor([&] { return daemon->idle(); }));
        waitFor([&] { return (spun += counter.take()) >= spin; });
        EXPECT_EQ(spun, spin) << "spin";
        counting.reset();
        EXPECT_EQ(daemon->stop(), 0);
        daemon.reset();
    }
}

// Checks both sides of sleeping without a time-out: a resting menu must cost next to nothing, and
// pointer motion must still wake the daemon, with the grabs and without them.
TEST_F(Menu, ARestingMenuLetsTheDaemonSleepAndMotionWakesIt) {
    for (const auto &mode : inputModes) {
        SCOPED_TRACE(mode.name);
        start(configuration(mode.header, launchers()));
        movePointer(display(), 400, 300);
        clickButton(display(), 3);
        ASSERT_TRUE(waitMapped());
        ASSERT_TRUE(waitFor([&] { return daemon->idle() && daemon->mapped(); }));
        // The tick every 10 ms would cost some 200 switches in this time.
        long before = contextSwitches(daemon->pid());
        // Two seconds, or 200 ticks of 10 ms. The few switches allowed below leave room for chance
        // wake-ups but not for a running timer.
        usleep(2000000);
        EXPECT_LE(contextSwitches(daemon->pid()) - before, 5);

        movePointer(display(), 480, 300);
        steadyRing(larger(colours[0].rgb, colours[4].rgb));
        // A second motion to the opposite side, made once the ring rests again, shows that waking
        // works more than once.
        movePointer(display(), 320, 300);
        Snapshot left = steadyRing(larger(colours[4].rgb, colours[0].rgb));
        EXPECT_GT(left.count(colours[4].rgb), left.count(colours[0].rgb));
        // After the motion the daemon has to fall asleep again and not keep ticking.
        EXPECT_TRUE(waitFor([&] { return daemon->idle(); }));
        EXPECT_EQ(daemon->stop(), 0);
        daemon.reset();
    }
}
