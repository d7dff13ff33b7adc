// The order of activations as data, and as the window model follows it on the root.
#include <gtest/gtest.h>

#include "wm/ActivationHistory.h"
#include "wm/TrackedWindows.h"

#include "Connection.h"
#include "WmHelpers.h"

#include <X11/Xatom.h>

#include <vector>

using namespace Rondure;
using namespace WmTest;
using RondureTest::XServer;

TEST(ActivationHistory, MostRecentFirstThenTheRestAsListed) {
    using Windows = std::vector<Window>;
    const Windows listed{1, 2, 3, 4};
    const struct {
        const char *name;
        Windows activated;
        Windows kept;  // keepOnly before ordering; empty: none
        Windows expected;
    } cases[] = {
        {"nothing seen", {}, {}, {1, 2, 3, 4}},
        {"one", {3}, {}, {3, 1, 2, 4}},
        {"again moves to the front", {2, 3, 2}, {}, {2, 3, 1, 4}},
        {"no window active changes nothing", {4, None}, {}, {4, 1, 2, 3}},
        {"unlisted ones are passed over", {9, 1}, {}, {1, 2, 3, 4}},
        {"forgotten once unlisted", {1, 2}, {2, 3, 4}, {2, 1, 3, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ActivationHistory history;
        for (Window w : c.activated)
            history.activated(w);
        if (!c.kept.empty())
            history.keepOnly(c.kept);
        EXPECT_EQ(history.order(listed), c.expected);
    }
    // A list that names a window twice gives it once.
    ActivationHistory history;
    history.activated(2);
    EXPECT_EQ(history.order({1, 2, 1, 2}), (Windows{2, 1}));
}

TEST(ActivationHistory, KeepsAtMostItsCapacity) {
    ActivationHistory history;
    for (Window w = 1; w <= ActivationHistory::capacity + 10; ++w)
        history.activated(w);
    EXPECT_EQ(history.windows().size(), ActivationHistory::capacity);
    EXPECT_EQ(history.windows().front(), ActivationHistory::capacity + 10);
    EXPECT_EQ(history.windows().back(), 11u);
}

// Without a window manager the test writes the list and the active window itself.
TEST(TrackedWindows, FollowsTheActiveWindowAndReadsItOnlyWhenItChanges) {
    XServer server;
    Display *d = server.display();
    Window a = plainWindow(d), b = plainWindow(d), c = plainWindow(d);
    setLongs(d, server.root(), "_NET_CLIENT_LIST", XA_WINDOW, {a, b, c});
    auto setActive = [&](Window w) { setLongs(d, server.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW, {w}); };
    setActive(b);

    RondureTest::Connection connection;
    TrackedWindows model(connection, TrackedWindows::menuFields());
    auto pump = [&] {
        XSync(connection, False);
        while (XPending(connection)) {
            XEvent event;
            XNextEvent(connection, &event);
            model.handleEvent(event);
        }
    };
    // What was active at the start counts.
    EXPECT_EQ(model.recentFirst(), (std::vector<Window>{b, a, c}));

    setActive(c);
    pump();
    EXPECT_EQ(model.recentFirst(), (std::vector<Window>{c, b, a}));
    setActive(None);
    pump();
    EXPECT_EQ(model.recentFirst(), (std::vector<Window>{c, b, a}));
    // Dropped from the list, a window is forgotten; listed again, it comes last.
    setLongs(d, server.root(), "_NET_CLIENT_LIST", XA_WINDOW, {a, c});
    pump();
    EXPECT_EQ(model.recentFirst(), (std::vector<Window>{c, a}));
    setLongs(d, server.root(), "_NET_CLIENT_LIST", XA_WINDOW, {a, b, c});
    pump();
    EXPECT_EQ(model.recentFirst(), (std::vector<Window>{c, a, b}));

    // Asking again sends nothing; another root property costs no read.
    unsigned long before = XNextRequest(connection);
    model.recentFirst();
    setLongs(d, server.root(), "_NET_DESKTOP_NAMES", XA_STRING, {});
    pump();
    EXPECT_EQ(XNextRequest(connection) - before, 1u) << "only the pump's own XSync";
}
