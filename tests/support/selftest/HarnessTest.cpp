// The harness itself: private servers, a real window manager, client windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ChildProcess.h"
#include "ClientWindow.h"
#include "XServer.h"

using namespace RondureTest;

TEST(Harness, PrivateServerIsExportedToThisProcessOnly) {
    // getenv gives null for an unset variable, which std::string cannot take, so unset is read as
    // empty here and after the block.
    std::string before = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    {
        // The block's end runs the destructor, so DISPLAY is read again only after teardown.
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
    // Fatal on a mismatch, because the indexing below needs both entries.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], a.id());
    EXPECT_EQ(list[1], b.id());
}

namespace {

// Comes up like Xvfb and goes with the test, host servers included.
void startAndTearDown(XServerKind kind, const char *program, int width, int height) {
    XServerOptions options;
    options.kind = kind;
    std::unique_ptr<XServer> server;
    // A skip returns from this helper only, so callers must do nothing after it that needs the
    // server. Other exceptions still fail the test.
    RONDURE_START_OR_SKIP(server, options);
    EXPECT_EQ(server->name(), getenv("DISPLAY"));
    Display *d = server->display();
    EXPECT_EQ(DisplayWidth(d, DefaultScreen(d)), width);
    EXPECT_EQ(DisplayHeight(d, DefaultScreen(d)), height);
    EXPECT_EQ(findChildren({program}).size(), 1u);
    // Destroys the server now rather than at return, so the checks below see what teardown left.
    server.reset();
    EXPECT_TRUE(findChildren({program}).empty());
    // Xephyr is nested in an Xvfb of its own, which must end too.
    EXPECT_TRUE(findChildren({"Xvfb"}).empty());
}

}  // namespace

TEST(Harness, DummyXorgStartsAndIsTornDown) {
    startAndTearDown(XServerKind::XorgDummy, "Xorg", 1920, 1080);
}

TEST(Harness, XephyrWithXineramaStartsAndIsTornDown) {
    // The screens join side by side: 1280 + 1024 = 2304 wide, and the taller gives 800.
    startAndTearDown(XServerKind::XephyrXinerama, "Xephyr", 2304, 800);
}

TEST(Harness, XrandrRunsOnTheTestDisplayAndReportsFailures) {
    XServer server;
    // The left half of the default 1024x768 screen, tied to no output.
    EXPECT_NO_THROW(server.xrandr({"--setmonitor", "half", "512/100x768/100+0+0", "none"}));
    try {
        server.xrandr({"--setmonitor", "broken", "not-a-geometry", "none"});
        // Records a failure without throwing, so the handler below is not entered.
        ADD_FAILURE() << "a failing xrandr must throw";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("failed to parse 'not-a-geometry'"), std::string::npos)
            << e.what();
    }
}
