// The harness itself: private servers, a real window manager, client windows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ClientWindow.h"
#include "XServer.h"

using namespace RondureTest;

TEST(Harness, PrivateServerIsExportedToThisProcessOnly) {
    std::string before = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    {
        XServer server;
        EXPECT_EQ(server.name(), getenv("DISPLAY"));
        EXPECT_NE(server.name(), before);
        EXPECT_NE(server.display(), nullptr);
    }
    std::string after = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    EXPECT_EQ(after, before);
}

TEST(Harness, OpenboxManagesClientWindows) {
    XServerOptions options;
    options.windowManager = true;
    XServer server(options);
    ClientOptions c;
    c.title = "first";
    ClientWindow a(c);
    c.title = "second";
    ClientWindow b(c);
    auto list = clientList(server.display());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], a.id());
    EXPECT_EQ(list[1], b.id());
}
