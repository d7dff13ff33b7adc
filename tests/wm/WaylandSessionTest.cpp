// Telling a Wayland session apart: the environment, the vendor string, the
// XWAYLAND extension, and a plain X server.
#include <gtest/gtest.h>

#include "ScopedEnvironment.h"
#include "XServer.h"
#include "wm/WaylandSession.h"

using namespace RondureTest;
namespace Session = Rondure::WaylandSession;

TEST(WaylandSession, EachSignOnItsOwnIsEnough) {
    struct Case {
        const char *name, *waylandDisplay, *vendor;
        bool extension, expected;
    } cases[] = {
        {"plain X server", nullptr, "The X.Org Foundation", false, false},
        {"variable set", "wayland-0", "The X.Org Foundation", false, true},
        // A variable set to nothing is one a script cleared.
        {"variable empty", "", "The X.Org Foundation", false, false},
        {"vendor names it", nullptr, "The XWayland server", false, true},
        {"vendor in other case", nullptr, "xwayland", false, true},
        {"extension only", nullptr, "The X.Org Foundation", true, true},
        {"no vendor", nullptr, nullptr, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Session::detected(c.waylandDisplay, c.vendor, c.extension), c.expected);
    }
}

TEST(WaylandSession, XvfbIsAWaylandSessionOnlyWithTheVariable) {
    XServer server;
    ScopedEnvironment environment;
    environment.unset("WAYLAND_DISPLAY");
    EXPECT_FALSE(Session::detected(server.display()));
    environment.set("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_TRUE(Session::detected(server.display()));
}
