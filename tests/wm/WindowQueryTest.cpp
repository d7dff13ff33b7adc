// The batched window queries give exactly what the one-window functions give,
// for every odd property shape, and vanished windows give no X error.
#include <gtest/gtest.h>

#include "wm/WindowQuery.h"

#include "OneByOneQuery.h"
#include "XServer.h"

#include <X11/Xatom.h>

#include <functional>
#include <string>
#include <vector>

using namespace Rondure;
using WindowManager::WindowDetails;

namespace {

// Makes windows with chosen properties and destroys them at the end of the test. It must be
// declared after the server, so that it is destroyed while the display is still open.
class Windows {
public:
    explicit Windows(Display *d) : display(d) {}
    // The windows must still exist here, since destroying one twice is an X error. The sync has
    // the server process the requests, so an error would surface before the connection closes.
    ~Windows() {
        for (Window w : made)
            XDestroyWindow(display, w);
        XSync(display, False);
    }
    // The size follows from the position: the default 5,6 gives 35x26, and 40,50 gives 70x70.
    // Differing numbers let a swapped or misplaced field show.
    Window make(const std::function<void(Window)> &setUp, int x = 5, int y = 6) {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 30 + x, 20 + y, 0,
                                       0, 0);
        setUp(w);
        made.push_back(w);
        return w;
    }
    // The length comes from the string, so zeros inside are kept and no closing zero is added; a
    // caller that wants one includes it.
    void text(Window w, const char *name, Atom type, const std::string &value) {
        XChangeProperty(display, w, atom(name), type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(value.data()), int(value.size()));
    }
    // Format 32 data is handed to Xlib as an array of long, even where long has 64 bits, hence the
    // unsigned long elements. An empty vector makes a property that exists with no values.
    void words(Window w, const char *name, Atom type, const std::vector<unsigned long> &values) {
        XChangeProperty(display, w, atom(name), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(values.data()), int(values.size()));
    }
    Atom atom(const char *name) { return XInternAtom(display, name, False); }

    Display *display;
    std::vector<Window> made;
};

// Leaves out skipTaskbar and vanished, which the tests below check directly.
std::string describe(const WindowDetails &d) {
    return std::to_string(d.window) + " normal " + std::to_string(d.normal) + " hint " +
           std::to_string(d.hasClassHint) + " '" + d.instance + "' '" + d.windowClass + "' '" +
           d.title + "' attributes " + std::to_string(d.hasAttributes) + " " +
           std::to_string(d.x) + "," + std::to_string(d.y) + " " + std::to_string(d.width) + "x" +
           std::to_string(d.height) + " map " + std::to_string(d.mapState) + " desktop " +
           std::to_string(d.desktop);
}

}  // namespace

TEST(WindowQuery, BatchedAnswersEqualOneByOne) {
    RondureTest::XServer server;
    Display *display = server.display();
    Windows w(display);
    const Atom utf8 = w.atom("UTF8_STRING");
    // The entries of a braced list are evaluated in order, so window i below is the i-th one made
    // here.
    std::vector<unsigned long> ids = {
        w.make([&](Window x) {
            w.text(x, "WM_CLASS", XA_STRING, std::string("term\0XTerm\0", 11));
            w.text(x, "_NET_WM_NAME", utf8, "caf\xc3\xa9");
            w.text(x, "WM_NAME", XA_STRING, "plain");
            w.words(x, "_NET_WM_DESKTOP", XA_CARDINAL, {2});
            XMapWindow(display, x);
        }),
        w.make([&](Window x) {
            // Instance without class, no terminating zero.
            w.text(x, "WM_CLASS", XA_STRING, "lonely");
            w.text(x, "WM_NAME", XA_STRING, "only the old name");
            // Present but empty, so the older _WIN_WORKSPACE decides and the desktop is expected
            // to be 3.
            w.words(x, "_NET_WM_DESKTOP", XA_CARDINAL, {});
            w.words(x, "_WIN_WORKSPACE", XA_CARDINAL, {3});
        }, 40, 50),
        w.make([&](Window x) {
            w.text(x, "WM_CLASS", XA_STRING, "");
            // A _NET_WM_NAME that is not UTF8_STRING does not count, and with no WM_NAME to fall
            // back on the title stays empty.
            w.text(x, "_NET_WM_NAME", XA_STRING, "wrong type");
            w.words(x, "_NET_WM_DESKTOP", XA_CARDINAL, {0xFFFFFFFFul});
            w.words(x, "_NET_WM_WINDOW_TYPE", XA_ATOM, {w.atom("_NET_WM_WINDOW_TYPE_DOCK")});
        }),
        w.make([&](Window x) {
            w.text(x, "WM_CLASS", XA_STRING, std::string("a\0b\0c", 5));
            // The title ends at the first zero byte, giving "cut".
            w.text(x, "_NET_WM_NAME", utf8, std::string("cut\0here", 8));
            // NORMAL comes first and SPLASH second; the window counts as normal.
            w.words(x, "_NET_WM_WINDOW_TYPE", XA_ATOM,
                    {w.atom("_NET_WM_WINDOW_TYPE_NORMAL"), w.atom("_NET_WM_WINDOW_TYPE_SPLASH")});
        }),
        w.make([&](Window x) {
            w.words(x, "WM_CLASS", XA_CARDINAL, {1});
            w.words(x, "_NET_WM_WINDOW_TYPE", XA_ATOM,
                    {w.atom("_NET_WM_WINDOW_TYPE_UTILITY"), w.atom("_NET_WM_WINDOW_TYPE_TOOLBAR")});
            w.words(x, "_NET_WM_DESKTOP", XA_STRING, {1});
        }),
        w.make([&](Window x) {
            // Oversized values without a closing zero. The title is cut to 4096 of its 5000 bytes,
            // and both ways of asking must cut alike.
            w.text(x, "WM_CLASS", XA_STRING, std::string(9000, 'n'));
            w.text(x, "WM_NAME", XA_STRING, std::string(5000, 't'));
            w.words(x, "_NET_WM_WINDOW_TYPE", XA_ATOM, {w.atom("_NET_WM_WINDOW_TYPE_DESKTOP")});
        }),
        w.make([&](Window) {}),
    };
    XSync(display, False);

    auto batched = WindowManager::queryWindows(display, ids);
    auto single = RondureTest::queryWindowsOneByOne(display, ids);
    // Stops the test here when the sizes differ, because the loop and the checks below index into
    // both results.
    ASSERT_EQ(batched.size(), ids.size());
    ASSERT_EQ(single.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(describe(batched[i]), describe(single[i])) << "window " << i;

    // A few fields spelled out, so that both cannot be wrong the same way.
    EXPECT_EQ(batched[0].instance, "term");
    EXPECT_EQ(batched[0].windowClass, "XTerm");
    EXPECT_EQ(batched[0].title, "caf\xc3\xa9");
    EXPECT_EQ(batched[0].desktop, 2u);
    EXPECT_EQ(batched[0].mapState, IsViewable);
    EXPECT_EQ(batched[1].windowClass, "");
    EXPECT_EQ(batched[1].desktop, 3u);
    EXPECT_EQ(batched[1].x, 40);
    // 30 + 40, from the size rule in make().
    EXPECT_EQ(batched[1].width, 70);
    EXPECT_EQ(batched[2].title, "");
    EXPECT_FALSE(batched[2].normal);
    EXPECT_EQ(batched[2].desktop, 0xFFFFFFFFul);
    EXPECT_TRUE(batched[3].normal);
    EXPECT_EQ(batched[3].title, "cut");
    EXPECT_FALSE(batched[4].hasClassHint);
    EXPECT_FALSE(batched[4].normal);
    EXPECT_FALSE(batched[5].normal);
    EXPECT_EQ(batched[5].title.size(), 4096u);
    // A window with no properties at all has no class but still exists, so it must not be mistaken
    // for a vanished one.
    EXPECT_FALSE(batched[6].hasClassHint);
    EXPECT_FALSE(batched[6].vanished);
}

TEST(WindowQuery, SkipStatesAreReadOnlyWhenAskedFor) {
    RondureTest::XServer server;
    Display *display = server.display();
    Windows w(display);
    const struct {
        Atom type;
        std::vector<unsigned long> atoms;
        bool skips;
    } cases[] = {
        {XA_ATOM, {w.atom("_NET_WM_STATE_SKIP_TASKBAR")}, true},
        {XA_ATOM, {w.atom("_NET_WM_STATE_ABOVE"), w.atom("_NET_WM_STATE_SKIP_PAGER")}, true},
        {XA_ATOM, {w.atom("_NET_WM_STATE_ABOVE"), w.atom("_NET_WM_STATE_STICKY")}, false},
        {XA_ATOM, {}, false},
        // Not a list of atoms: nothing to believe.
        {XA_CARDINAL, {w.atom("_NET_WM_STATE_SKIP_TASKBAR")}, false},
    };
    std::vector<unsigned long> ids;
    for (const auto &c : cases)
        ids.push_back(w.make([&](Window x) { w.words(x, "_NET_WM_STATE", c.type, c.atoms); }));
    // One more window than there are cases, without the property. Its index equals the number of
    // cases, which the loop tests for before it looks into `cases`.
    ids.push_back(w.make([&](Window) {}));
    XSync(display, False);

    WindowManager::QueryFields fields;
    fields.states = true;
    auto asked = WindowManager::queryWindows(display, ids, fields);
    auto unasked = WindowManager::queryWindows(display, ids);
    for (size_t i = 0; i < ids.size(); ++i) {
        bool expected = i < std::size(cases) && cases[i].skips;
        EXPECT_EQ(asked[i].skipTaskbar, expected) << "window " << i;
        // Holds even for the windows that do carry a skip state: a query that did not ask reports
        // false.
        EXPECT_FALSE(unasked[i].skipTaskbar) << "window " << i;
    }
}

TEST(WindowQuery, VanishedWindowsReadAsEmptyWithoutAnXError) {
    RondureTest::XServer server;
    Display *display = server.display();
    // Created directly rather than through Windows, whose destructor would destroy it a second
    // time and raise the very error the test forbids.
    Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
    // The strict handler of the test server fails the test on any X error.
    auto details = WindowManager::queryWindows(display, {gone, DefaultRootWindow(display)});
    // The root follows the vanished window in the same batch, which shows that a failed answer
    // does not shift or spoil the next one.
    ASSERT_EQ(details.size(), 2u);
    EXPECT_FALSE(details[0].hasClassHint);
    EXPECT_FALSE(details[0].hasAttributes);
    EXPECT_TRUE(details[0].vanished);
    EXPECT_TRUE(details[1].hasAttributes);
    EXPECT_FALSE(details[1].vanished);
    // Errors arrive asynchronously; the round trip brings in one still on its way before the test
    // ends.
    XSync(display, False);
    EXPECT_TRUE(WindowManager::queryWindows(display, {}).empty());
}
