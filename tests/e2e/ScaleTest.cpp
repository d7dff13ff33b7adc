// Rings drawn at the desktop's scale: twice as large on a monitor of twice
// the density and centred under the pointer on each, following Xft.dpi and
// XSETTINGS while the daemon runs, and icons looked up at the scaled size.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "IconFixture.h"
#include "Input.h"
#include "PngFixture.h"
#include "Wait.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using namespace RondureTest;

namespace {

const uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff, yellow = 0xffff00;

// Four solid items; no opening animation, so the first frame is the last.
std::string fourItems(const TempDir &dir, const std::string &lines) {
    const uint32_t colours[] = {red, green, blue, yellow};
    const char *names[] = {"a", "b", "c", "d"};
    makeDirectories(dir.file("icons"));
    for (int i = 0; i < 4; ++i)
        writeIcon(dir.file("icons/") + names[i] + ".png", 128, 0xff000000u | colours[i]);
    return "path " + dir.file("icons") +
           "\nstart-radius 1\ntrigger button 3\ntrigger key F12\nkey Escape Disappear\n" +
           lines + "menu\nicon a true\nicon b true\nicon c true\nicon d true\nend\n";
}

struct Ring {
    int windowX = 0, windowY = 0;
    int windowWidth = 0, windowHeight = 0;
    int iconWidth = 0;            // of the red item
    double centreX = 0, centreY = 0;  // of the four items together, on the root
};

// Opens the ring with the pointer at (x, y), reads it and closes it.
Ring openAt(const XServer &server, Daemon &daemon, int x, int y) {
    Display *display = server.display();
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
    clickButton(display, 3);
    Ring ring;
    EXPECT_TRUE(daemon.waitOpened()) << daemon.err();
    Window root;
    int wx, wy;
    unsigned w, h, border, depth;
    XGetGeometry(display, daemon.menuWindow(), &root, &wx, &wy, &w, &h, &border, &depth);
    ring.windowX = wx;
    ring.windowY = wy;
    ring.windowWidth = int(w);
    ring.windowHeight = int(h);
    const Snapshot shot = steadyRing(display, daemon, [](const Snapshot &s) {
        return s.count(red) > 0 && s.count(yellow) > 0;
    }, int(w));
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    for (uint32_t colour : {red, green, blue, yellow}) {
        int x0, y0, x1, y1;
        EXPECT_TRUE(shot.bounds(colour, x0, y0, x1, y1)) << std::hex << colour;
        if (colour == red)
            ring.iconWidth = x1 - x0 + 1;
        left = std::min(left, x0);
        top = std::min(top, y0);
        right = std::max(right, x1);
        bottom = std::max(bottom, y1);
    }
    ring.centreX = (left + right + 1) / 2.0;
    ring.centreY = (top + bottom + 1) / 2.0;
    screenshotForReview(server, "-" + std::to_string(x) + "-" + std::to_string(w));
    typeKey(display, "Escape");
    EXPECT_TRUE(daemon.waitClosed());
    return ring;
}

// 0.8 of the ring's radius, made even: 72 pixels in a 256 window, 142 in
// one of 512. Blown up from 128 pixels, an icon's last column fades.
void expectIconWidth(const Ring &ring, int width) {
    EXPECT_GE(ring.iconWidth, width - 1);
    EXPECT_LE(ring.iconWidth, width);
}

void expectCentredAt(const Ring &ring, int x, int y) {
    // Even icon sizes and truncated places: a pixel either way.
    EXPECT_NEAR(ring.centreX, x, 1.5);
    EXPECT_NEAR(ring.centreY, y, 1.5);
}

void runXrdb(const XServer &server, const TempDir &dir, const std::string &resources) {
    const std::string file = dir.write("resources", resources);
    const std::string command = "xrdb -display " + server.name() + " -merge " + file;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(Scale, PerMonitorDoublesTheRingOnTheMonitorOfTwiceTheDensity) {
    std::unique_ptr<XServer> server;
    XServerOptions options;
    options.kind = XServerKind::XorgDummy;
    RONDURE_START_OR_SKIP(server, options);
    // 960 pixels in 254 millimetres is 96 dpi; in 127, 192 dpi.
    server->xrandr({"--setmonitor", "L", "960/254x1080/286+0+0", "DUMMY0"});
    server->xrandr({"--setmonitor", "R", "960/127x1080/143+960+0", "none"});
    TempDir dir;
    Daemon daemon(*server, dir, fourItems(dir, "scale per-monitor\n"));

    const Ring left = openAt(*server, daemon, 480, 540);
    const Ring right = openAt(*server, daemon, 1440, 540);
    EXPECT_EQ(left.windowWidth, 256);
    EXPECT_EQ(right.windowWidth, 512);
    EXPECT_EQ(right.windowHeight, 512);
    expectIconWidth(left, 72);
    expectIconWidth(right, 142);
    expectCentredAt(left, 480, 540);
    expectCentredAt(right, 1440, 540);
    // Near the dense monitor's edge the larger ring is pushed inside it.
    const Ring pushed = openAt(*server, daemon, 1900, 540);
    EXPECT_EQ(pushed.windowWidth, 512);
    EXPECT_EQ(pushed.windowX, 1920 - 512);
    EXPECT_EQ(pushed.windowY, 540 - 256);
    // By key the pointer lies on the ring, right of its centre: its radius
    // (90 and 179) to the left.
    for (const auto &k : {std::make_pair(480, 480 - 128 - 90), std::make_pair(1440, 1440 - 256 - 179)}) {
        Display *display = server->display();
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, k.first, 540);
        XSync(display, False);
        typeKey(display, "F12");
        ASSERT_TRUE(daemon.waitOpened());
        int x, y;
        daemon.position(x, y);
        EXPECT_EQ(x, k.second);
        typeKey(display, "Escape");
        ASSERT_TRUE(daemon.waitClosed());
    }
    // And back: the first monitor's ring is as it was.
    const Ring again = openAt(*server, daemon, 300, 300);
    EXPECT_EQ(again.windowWidth, 256);
    expectIconWidth(again, 72);
    expectCentredAt(again, 300, 300);
    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_EQ(daemon.err(), "");
}

TEST(Scale, AutoFollowsXftDpiAndXsettingsWhileTheDaemonRuns) {
    std::unique_ptr<XServer> server;
    RONDURE_START_OR_SKIP(server, XServerOptions());
    TempDir dir;
    runXrdb(*server, dir, "Xft.dpi: 192\n");
    Daemon daemon(*server, dir, fourItems(dir, ""));

    Ring ring = openAt(*server, daemon, 500, 400);
    EXPECT_EQ(ring.windowWidth, 512);
    expectIconWidth(ring, 142);
    expectCentredAt(ring, 500, 400);

    runXrdb(*server, dir, "Xft.dpi: 96\n");
    ring = openAt(*server, daemon, 500, 400);
    EXPECT_EQ(ring.windowWidth, 256);
    expectIconWidth(ring, 72);
    expectCentredAt(ring, 500, 400);

    // Without Xft.dpi, the settings manager's Xft/DPI (in 1024ths) counts.
    ASSERT_EQ(std::system(("xrdb -display " + server->name() + " -remove").c_str()), 0);
    SettingsManager manager(server->name(), "", 144 * 1024);
    ring = openAt(*server, daemon, 500, 400);
    EXPECT_EQ(ring.windowWidth, 384);
    expectCentredAt(ring, 500, 400);
    manager.publish("", 192 * 1024);
    ring = openAt(*server, daemon, 500, 400);
    EXPECT_EQ(ring.windowWidth, 512);
    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_EQ(daemon.err(), "");
}

// How many pixels of a row across the icon's middle are neither of the two
// colours of its edge: the blur that blowing a picture up leaves.
int blurAcrossEdge(const Snapshot &shot, uint32_t left, uint32_t right) {
    int x0, y0, x1, y1;
    if (!shot.bounds(left, x0, y0, x1, y1))
        return -1;
    const int row = (y0 + y1) / 2;
    int between = 0;
    bool passedLeft = false;
    for (int x = x0; x < shot.left + shot.width; ++x) {
        const uint32_t pixel = shot.at(x, row);
        if (Snapshot::near(pixel, left, 16)) {
            passedLeft = true;
            continue;
        }
        if (Snapshot::near(pixel, right, 16))
            break;
        if (passedLeft)
            ++between;
    }
    return between;
}

TEST(Scale, IconsAtScaleTwoComeFromTheLargerOrScalablePicture) {
    std::unique_ptr<XServer> server;
    RONDURE_START_OR_SKIP(server, XServerOptions());
    // The same picture, a hard edge down its middle, in each of the
    // theme's directories that the case has.
    const struct {
        const char *name;
        bool png48, png96, svg, scaled48;
        int most;  // pixels of blur across the edge, at most
    } cases[] = {
        {"48, 96 and SVG", true, true, true, false, 1},
        {"48 and 96", true, true, false, false, 1},
        {"48 and 48@2", true, false, false, true, 1},
        // What the check would see if the 48 were blown up three times.
        {"48 only", true, false, false, false, 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string theme = dir.file("share/icons/Fixture");
        writeIndexTheme(theme, "", {{"48x48/apps", 48, "Fixed"},
                                    {"96x96/apps", 96, "Fixed"},
                                    {"48x48@2/apps", 48, "Fixed", 0, 0, 0, 2},
                                    {"scalable/apps", 48, "Scalable", 8, 512}});
        if (c.png48)
            writeSplitPng(theme + "/48x48/apps/app.png", 48, 0xffff0000, 0xff0000ff);
        if (c.png96)
            writeSplitPng(theme + "/96x96/apps/app.png", 96, 0xffff0000, 0xff0000ff);
        if (c.scaled48)
            writeSplitPng(theme + "/48x48@2/apps/app.png", 96, 0xffff0000, 0xff0000ff);
        if (c.svg)
            writeFileMakingDirectories(theme + "/scalable/apps/app.svg",
                                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\">"
                                       "<rect width=\"24\" height=\"48\" fill=\"#ff0000\"/>"
                                       "<rect x=\"24\" width=\"24\" height=\"48\" fill=\"#0000ff\"/></svg>\n");
        Daemon daemon(*server, dir,
                      "icon-theme Fixture\nscale 2\nstart-radius 1\ntrigger button 3\n"
                      "key Escape Disappear\nmenu\nicon app true\nend\n");
        Display *display = server->display();
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 500, 400);
        clickButton(display, 3);
        ASSERT_TRUE(daemon.waitOpened()) << daemon.err();
        const Snapshot shot = steadyRing(display, daemon, [](const Snapshot &s) {
            return s.count(red) > 1000 && s.count(blue) > 1000;
        }, 512);
        screenshotForReview(*server, std::string("-") + (c.svg ? "svg" : c.png96 ? "96" : c.scaled48 ? "48at2" : "48"));
        int x0, y0, x1, y1;
        ASSERT_TRUE(shot.bounds(red, x0, y0, x1, y1));
        const int blur = blurAcrossEdge(shot, red, blue);
        EXPECT_LE(blur, c.most);
        if (c.most > 1) {
            EXPECT_GE(blur, 2) << "the check would not tell a blown-up picture";
        }
        typeKey(display, "Escape");
        ASSERT_TRUE(daemon.waitClosed());
        EXPECT_EQ(daemon.stop(), 0);
        EXPECT_EQ(daemon.err(), "");
    }
}

}  // namespace
