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
    auto pump = [&] { connection.deliverTo(model); };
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

// A model made while windows are open, the daemon's and rondure -p's alike,
// starts from the active window and the stacking order.
TEST(WindowModels, StartFromTheActiveWindowThenTheStackingOrderFromTheTop) {
    XServer server;
    Display *d = server.display();
    const Window w1 = plainWindow(d), w2 = plainWindow(d), w3 = plainWindow(d), w4 = plainWindow(d);
    setLongs(d, server.root(), "_NET_CLIENT_LIST", XA_WINDOW, {w1, w2, w3, w4});
    using Windows = std::vector<Window>;
    const struct {
        const char *name;
        Windows stacking;  // bottom to top; empty: not published
        Window active;     // None: not published
        Windows expected;
    } cases[] = {
        {"both", {w3, w1, w4, w2}, w4, {w4, w2, w1, w3}},
        {"the stacking order alone", {w3, w1, w4, w2}, None, {w2, w4, w1, w3}},
        {"no stacking order: the active window, then the client list", {}, w4, {w4, w1, w2, w3}},
        {"neither: the client list", {}, None, {w1, w2, w3, w4}},
        {"windows stacked but not listed are passed over", {0x777, w3, 0x778}, None,
         {w3, w1, w2, w4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        XDeleteProperty(d, server.root(), atom(d, "_NET_CLIENT_LIST_STACKING"));
        XDeleteProperty(d, server.root(), atom(d, "_NET_ACTIVE_WINDOW"));
        if (!c.stacking.empty())
            setLongs(d, server.root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW,
                     std::vector<unsigned long>(c.stacking.begin(), c.stacking.end()));
        if (c.active != None)
            setLongs(d, server.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW, {c.active});
        XSync(d, False);

        RondureTest::Connection connection;
        TrackedWindows tracked(connection, TrackedWindows::menuFields());
        EXPECT_EQ(tracked.recentFirst(), c.expected) << "tracked";
        QueriedWindows queried(connection);
        queried.clients(TrackedWindows::menuFields());
        EXPECT_EQ(queried.recentFirst(), c.expected) << "queried";
    }
}

// After its start the tracked model follows activations only.
TEST(TrackedWindows, ALaterStackingChangeIsNoActivation) {
    XServer server;
    Display *d = server.display();
    const Window a = plainWindow(d), b = plainWindow(d), c = plainWindow(d);
    setLongs(d, server.root(), "_NET_CLIENT_LIST", XA_WINDOW, {a, b, c});
    setLongs(d, server.root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW, {a, b, c});
    RondureTest::Connection connection;
    TrackedWindows model(connection, TrackedWindows::menuFields());
    auto pump = [&] { connection.deliverTo(model); };
    EXPECT_EQ(model.recentFirst(), (std::vector<Window>{c, b, a}));
    setLongs(d, server.root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW, {c, b, a});
    pump();
    EXPECT_EQ(model.recentFirst(), (std::vector<Window>{c, b, a}));
    setLongs(d, server.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW, {a});
    pump();
    EXPECT_EQ(model.recentFirst(), (std::vector<Window>{a, c, b}));
}
