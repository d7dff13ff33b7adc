// The menu's top-level window in background and compositing mode, and Hotspot.
#include <gtest/gtest.h>

#include "Connection.h"
#include "Input.h"
#include "Wait.h"
#include "XServer.h"
#include "config/Settings.h"
#include "imaging/XSurface.h"
#include "window/Hotspot.h"
#include "window/TransparentWindow.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

using namespace Rondure;
using namespace RondureTest;

namespace {

const unsigned long red = 0xff0000, green = 0x00ff00, blue = 0x0000ff;

// A plain window of one colour on the test's own connection.
class Backdrop {
public:
    Backdrop(Display *d, int x, int y, int w, int h, unsigned long pixel) : display(d) {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, w, h, 0, 0,
                                     pixel);
        XSetWindowAttributes a;
        a.override_redirect = True;
        XChangeWindowAttributes(display, window, CWOverrideRedirect, &a);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~Backdrop() { XDestroyWindow(display, window); }
    void paint(unsigned long pixel) {
        XSetWindowBackground(display, window, pixel);
        XClearWindow(display, window);
        XSync(display, False);
    }
    Display *display;
    Window window;
};

// Pixels of the screen in a rectangle whose colour (alpha ignored) is `rgb`.
int countOnScreen(Display *display, int x, int y, int w, int h, unsigned long rgb) {
    XSync(display, False);
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, w, h, AllPlanes, ZPixmap);
    int n = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            n += (XGetPixel(image, i, j) & 0xffffff) == rgb;
    XDestroyImage(image);
    return n;
}

// Fills a square of the surface with an opaque pixel (alpha set for 32-bit visuals).
void fillSquare(XSurface *surface, int x, int y, int side, unsigned long rgb) {
    XImage *image = surface->getImage();
    for (int j = y; j < y + side; ++j)
        for (int i = x; i < x + side; ++i)
            XPutPixel(image, i, j, rgb | 0xff000000ul);
}

// Waits until `count` gives `expected`, for output that a compositing manager
// puts on the screen in its own time; says what was last seen otherwise.
void expectEventually(const std::function<int()> &count, int expected, const char *what) {
    int seen = -1;
    bool reached = waitFor([&] { return (seen = count()) == expected; }, 5.0, 10000);
    EXPECT_TRUE(reached) << what << ": expected " << expected << " pixels, saw " << seen;
}

void saveScreenshot(const XServer &server, const char *name) {
    if (const char *dir = getenv("RONDURE_SCREENSHOTS"))
        server.screenshot(std::string(dir) + "/" + name + ".png");
}

struct Session {
    explicit Session(const XServerOptions &options, int width = 256, int height = 256,
                     bool compositing = false)
        : server(options) {
        settings.width = width;
        settings.height = height;
        settings.compositing = compositing;
    }
    XServer server;
    Settings settings;
    // The connection the window is made on, as the daemon's.
    Connection connection;
};

XWindowAttributes attributesOf(Display *display, Window window) {
    XWindowAttributes a;
    XGetWindowAttributes(display, window, &a);
    return a;
}

bool isChildOfRoot(Display *display, Window window) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n);
    bool found = false;
    for (unsigned i = 0; i < n; ++i)
        found = found || children[i] == window;
    if (children)
        XFree(children);
    return found;
}

void checkBackgroundMode(const XServerOptions &options) {
    Session s(options);
    Display *test = s.server.display();
    Backdrop below(test, 50, 50, 500, 500, red);
    const int wx = 100, wy = 120, size = 256, side = 64, sx = (size - side) / 2;
    Window id;
    {
        TransparentWindow window(s.connection, s.settings);
        XSync(s.connection.get(), False);
        id = window.getWindow();
        EXPECT_FALSE(window.isCompositing());
        XWindowAttributes a = attributesOf(test, id);
        EXPECT_TRUE(a.override_redirect);
        EXPECT_EQ(a.depth, DefaultDepth(test, DefaultScreen(test)));
        EXPECT_EQ(a.width, size);
        EXPECT_EQ(a.height, size);

        window.moveWindow(wx, wy);
        window.showWindow();
        window.clear();
        fillSquare(window.getSurface(), sx, sx, side, green);
        window.flush();
        // The window's requests go on another connection than the readback.
        XSync(s.connection.get(), False);
        below.paint(blue);
        EXPECT_EQ(countOnScreen(test, wx + sx, wy + sx, side, side, green), side * side);
        // The screen below changed, but the menu keeps the look it had.
        EXPECT_EQ(countOnScreen(test, wx, wy, size, size, red), size * size - side * side);
        EXPECT_EQ(countOnScreen(test, wx + size, wy, 50, 50, blue), 50 * 50);
        saveScreenshot(s.server, "background-mode");

        // A fresh frame starts from the saved copy, not from the last frame.
        window.clear();
        window.flush();
        XSync(s.connection.get(), False);
        EXPECT_EQ(countOnScreen(test, wx, wy, size, size, red), size * size);

        window.hideWindow();
        XSync(s.connection.get(), False);
        EXPECT_EQ(attributesOf(test, id).map_state, IsUnmapped);
        // Shown again, it takes the screen as it is now.
        window.showWindow();
        window.clear();
        window.flush();
        XSync(s.connection.get(), False);
        EXPECT_EQ(countOnScreen(test, wx, wy, size, size, blue), size * size);
    }
    XSync(s.connection.get(), False);
    EXPECT_FALSE(isChildOfRoot(test, id));
}

// The screen is read through shared memory where the server offers it, and
// through the connection where it does not: both must give the same picture.
TEST(TransparentWindow, BackgroundModePaintsOverTheScreenAsItWasWhenShown) {
    {
        SCOPED_TRACE("with MIT-SHM");
        checkBackgroundMode(XServerOptions{});
    }
    SCOPED_TRACE("without MIT-SHM");
    XServerOptions withoutSharedMemory;
    withoutSharedMemory.serverArguments = {"-extension", "MIT-SHM"};
    checkBackgroundMode(withoutSharedMemory);
}

// A window larger than the screen is shown partly off it; only the part on
// the screen can be read back (asking for more is a BadMatch, which the
// test's strict error handler turns into a failure).
TEST(TransparentWindow, ReadsBackOnlyThePartOnTheScreen) {
    const int sw = 320, sh = 240, ww = 400, wh = 300;
    Session s(XServerOptions{.width = sw, .height = sh}, ww, wh);
    Display *test = s.server.display();
    Backdrop below(test, 0, 0, sw, sh, red);
    TransparentWindow window(s.connection, s.settings);
    const struct {
        int x, y;
    } places[] = {{0, 0}, {sw - ww, sh - wh}, {-30, 20}, {100, 100}, {sw - 1, sh - 1}};
    for (const auto &p : places) {
        window.moveWindow(p.x, p.y);
        window.showWindow();
        window.clear();
        XSync(s.connection.get(), False);
        XImage *image = window.getSurface()->getImage();
        int onScreen = 0, offScreen = 0, wrongOn = 0, wrongOff = 0;
        for (int j = 0; j < wh; ++j)
            for (int i = 0; i < ww; ++i) {
                int x = p.x + i, y = p.y + j;
                unsigned long pixel = XGetPixel(image, i, j) & 0xffffff;
                if (x >= 0 && x < sw && y >= 0 && y < sh) {
                    ++onScreen;
                    wrongOn += pixel != red;
                } else {
                    ++offScreen;
                    wrongOff += pixel != 0;
                }
            }
        EXPECT_GT(onScreen, 0) << p.x << "," << p.y;
        EXPECT_GT(offScreen, 0) << p.x << "," << p.y;
        EXPECT_EQ(wrongOn, 0) << "on-screen pixels not read back at " << p.x << "," << p.y;
        EXPECT_EQ(wrongOff, 0) << "off-screen pixels not cleared at " << p.x << "," << p.y;
        window.flush();
        window.hideWindow();
    }
    XSync(s.connection.get(), False);
}

TEST(TransparentWindow, CompositingModeShowsTheLiveScreenAroundWhatIsDrawn) {
    Session s(XServerOptions{.compositor = true}, 256, 256, true);
    Display *test = s.server.display();
    Backdrop below(test, 50, 50, 500, 500, red);
    const int wx = 100, wy = 120, size = 256, side = 64, sx = (size - side) / 2;
    TransparentWindow window(s.connection, s.settings);
    XSync(s.connection.get(), False);
    EXPECT_TRUE(window.isCompositing());
    XWindowAttributes a = attributesOf(test, window.getWindow());
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(a.depth, 32);
    EXPECT_EQ(window.getSurface()->getVisualDepth(), 32u);

    window.moveWindow(wx, wy);
    window.showWindow();
    // Whatever the surface held before, showing starts from full transparency.
    XSurface *surface = window.getSurface();
    int opaque = 0;
    for (int i = 0; i < surface->getSize(); ++i)
        opaque += surface->getData()[i] != 0;
    EXPECT_EQ(opaque, 0);

    fillSquare(surface, sx, sx, side, green);
    // Half-transparent green in the corner, premultiplied as the blender leaves it.
    const int half = 32;
    for (int j = 0; j < half; ++j)
        for (int i = 0; i < half; ++i)
            XPutPixel(surface->getImage(), i, j, 0x80008000);
    window.flush();
    XSync(s.connection.get(), False);
    expectEventually([&] { return countOnScreen(test, wx + sx, wy + sx, side, side, green); },
                     side * side, "drawn square");
    const int drawn = side * side + half * half;
    expectEventually([&] { return countOnScreen(test, wx, wy, size, size, red); },
                     size * size - drawn, "backdrop through the transparent part");

    // The frame keeps its alpha: half-transparent pixels stay half-transparent
    // and the backdrop shows through them at half strength.
    XImage *own = XGetImage(s.connection.get(), window.getWindow(), 0, 0, half, half, AllPlanes,
                            ZPixmap);
    int kept = 0;
    for (int j = 0; j < half; ++j)
        for (int i = 0; i < half; ++i)
            kept += XGetPixel(own, i, j) == 0x80008000;
    XDestroyImage(own);
    EXPECT_EQ(kept, half * half) << "alpha of the window's pixels changed";
    auto mixed = [&] {
        XImage *image = XGetImage(test, s.server.root(), wx, wy, half, half, AllPlanes, ZPixmap);
        int n = 0;
        for (int j = 0; j < half; ++j)
            for (int i = 0; i < half; ++i) {
                unsigned long p = XGetPixel(image, i, j);
                int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                n += r >= 0x78 && r <= 0x88 && g >= 0x78 && g <= 0x88 && b == 0;
            }
        XDestroyImage(image);
        return n;
    };
    expectEventually(mixed, half * half, "half red, half green");
    saveScreenshot(s.server, "compositing-mode");

    // The screen below shows through as it changes.
    below.paint(blue);
    expectEventually([&] { return countOnScreen(test, wx, wy, size, size, blue); },
                     size * size - drawn, "changed backdrop through the window");

    // clear() makes the whole frame transparent again.
    window.clear();
    window.flush();
    XSync(s.connection.get(), False);
    expectEventually([&] { return countOnScreen(test, wx, wy, size, size, blue); }, size * size,
                     "cleared frame");
}

TEST(TransparentWindow, CompositingNeedsRenderAndComposite) {
    for (const char *missing : {"Composite", "RENDER"}) {
        Session s(XServerOptions{.serverArguments = {"-extension", missing}}, 256, 256, true);
        try {
            TransparentWindow window(s.connection, s.settings);
            ADD_FAILURE() << "made a compositing window without " << missing;
        } catch (const char *message) {
            EXPECT_STREQ(message, "RENDER and/or Composite extension unavailable") << missing;
        }
        // Background mode works on the same server.
        s.settings.compositing = false;
        TransparentWindow window(s.connection, s.settings);
        window.showWindow();
        window.clear();
        window.flush();
        XSync(s.connection.get(), False);
    }
}

TEST(Hotspot, ReportsThePointerRelativeToTheQueriedWindow) {
    Session s(XServerOptions{});
    Display *display = s.connection.get();
    Backdrop below(s.server.display(), 200, 100, 100, 80, red);
    TransparentWindow window(s.connection, s.settings);
    window.moveWindow(400, 300);
    window.showWindow();
    XSync(display, False);

    const struct {
        int x, y;
        Window child;
    } cases[] = {
        {10, 10, 0},                         // bare root
        {250, 140, below.window},            // over another top-level window
        {450, 320, window.getWindow()},
    };
    for (const auto &c : cases) {
        movePointer(s.server.display(), c.x, c.y);
        XSync(s.server.display(), False);
        Hotspot root(display, 0);
        EXPECT_EQ(root.root, DefaultRootWindow(s.connection.get()));
        EXPECT_EQ(root.rootX, c.x);
        EXPECT_EQ(root.rootY, c.y);
        EXPECT_EQ(root.windowX, c.x);
        EXPECT_EQ(root.windowY, c.y);
        EXPECT_EQ(root.child, c.child) << c.x << "," << c.y;

        Hotspot relative(display, window.getWindow());
        EXPECT_EQ(relative.rootX, c.x);
        EXPECT_EQ(relative.windowX, c.x - 400);
        EXPECT_EQ(relative.windowY, c.y - 300);
        EXPECT_EQ(relative.child, Window(0));
    }
    pressButton(s.server.display(), 1);
    XSync(s.server.display(), False);
    EXPECT_TRUE(Hotspot(display, 0).mask & Button1Mask);
    releaseButton(s.server.display(), 1);
    XSync(s.server.display(), False);
}

}  // namespace
