// Triggers that share a key and open different menus by their conditions:
// the window under the pointer, the focused window, the monitor, the desktop
// and an area, under openbox with client windows of known classes. The menus
// are told apart by the colour of their one icon.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "wm/WindowManager.h"

#include "ChildProcess.h"
#include "ClientWindow.h"
#include "Input.h"
#include "Wait.h"

#include <memory>
#include <string>
#include <vector>

using namespace RondureTest;

namespace {

const ColourIcon colours[] = {{"red", 0xff0000}, {"green", 0x00ff00}, {"blue", 0x0000ff}};

// Menus red, green and blue, one icon of their colour each.
std::string colourMenus(const std::string &icons) {
    std::string text = "path " + icons + "\nkey Escape Disappear\n";
    for (const auto &c : colours)
        text += std::string("menu ") + c.name + "\nicon " + c.name + " true\nend\n";
    return text;
}

class Conditions : public ::testing::Test {
protected:
    void startServer(XServerOptions options) {
        options.windowManager = true;
        RONDURE_START_OR_SKIP(server, options);
        icons = writeColourIcons(dir, colours);
    }
    void TearDown() override {
        if (daemon)
            expectHealthyStop(*daemon);
    }
    void start(const std::string &triggers) {
        daemon = std::make_unique<Daemon>(*server, dir, triggers + "\n" + colourMenus(icons));
    }
    Display *display() const { return server->display(); }

    // Fires the key and tells which menu opened: the colour its ring shows,
    // "" when nothing opened.
    std::string opened(const std::string &key, const std::vector<std::string> &modifiers = {}) {
        letTheClockTick(display());
        typeKey(display(), key, modifiers);
        if (!daemon->waitOpened(1.0))
            return "";
        Snapshot ring = steadyRing(display(), *daemon, [](const Snapshot &s) {
            for (const auto &c : colours)
                if (s.count(c.rgb) > 400)
                    return true;
            return false;
        });
        screenshotForReview(*server, std::string("-") + key);
        std::string seen;
        for (const auto &c : colours)
            if (ring.count(c.rgb) > 400)
                seen += (seen.empty() ? "" : "+") + std::string(c.name);
        typeKey(display(), "Escape");
        EXPECT_TRUE(daemon->waitClosed());
        return seen;
    }
    // Puts the pointer on the middle of the client's frame, wherever the
    // window manager placed it.
    void pointAt(const ClientWindow &client) {
        Window frame = topLevelOf(display(), client.id());
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display(), frame, &attributes));
        movePointer(display(), attributes.x + attributes.width / 2,
                    attributes.y + attributes.height / 2);
    }
    void focus(const ClientWindow &client) {
        Rondure::WindowManager::activateWindow(display(), client.id());
        ASSERT_TRUE(waitFor([&] { return activeWindow(display()) == client.id(); }));
    }

    std::unique_ptr<XServer> server;
    TempDir dir;
    std::string icons;
    std::unique_ptr<Daemon> daemon;
};

ClientOptions clientOf(const std::string &instance, const std::string &className) {
    ClientOptions options;
    options.instance = instance;
    options.className = className;
    options.title = instance + " window";
    options.width = 300;
    options.height = 300;
    return options;
}

}  // namespace

TEST_F(Conditions, ThePointersWindowTheFocusedOneOrNeither) {
    // Openbox's own key bindings stay as it ships them.
    XServerOptions options;
    options.windowManagerKind = WindowManagerKind::OpenboxDefaults;
    startServer(options);
    ClientWindow calculator(clientOf("xcalc", "XCalc"));
    ClientWindow editor(clientOf("mousepad", "Mousepad"));
    start("trigger menu red key Mod4 space if pointer Xcalc\n"
          "trigger menu green key Mod4 space if focused Mousepad\n"
          "trigger menu blue key Mod4 space\n");
    const std::vector<std::string> super = {"Super_L"};

    focus(editor);
    pointAt(calculator);
    EXPECT_EQ(opened("space", super), "red") << "the first that holds, in file order";
    pointAt(editor);
    EXPECT_EQ(opened("space", super), "green");
    movePointer(display(), 1015, 755);  // the desktop
    EXPECT_EQ(opened("space", super), "green");
    focus(calculator);
    EXPECT_EQ(opened("space", super), "blue") << "the fallback";
    pointAt(editor);
    EXPECT_EQ(opened("space", super), "blue");

    // The chord closes the ring that it opened through a condition.
    pointAt(calculator);
    letTheClockTick(display());
    typeKey(display(), "space", super);
    ASSERT_TRUE(daemon->waitOpened());
    letTheClockTick(display());
    typeKey(display(), "space", super);
    EXPECT_TRUE(daemon->waitClosed());
}

TEST_F(Conditions, TitlesTheDesktopAndNoFallback) {
    startServer(XServerOptions());
    ClientWindow editor(clientOf("mousepad", "Mousepad"));
    start("trigger menu red key F12 if pointer root\n"
          "trigger menu green key F12 if pointer-title MOUSEPAD* focused-title *window\n"
          "trigger menu blue key F11 if focused xterm\n");
    focus(editor);
    pointAt(editor);
    EXPECT_EQ(opened("F12"), "green") << "both of its conditions hold";
    movePointer(display(), 1015, 755);
    EXPECT_EQ(opened("F12"), "red");
    // Neither holds and there is no fallback: nothing opens.
    EXPECT_EQ(opened("F11"), "");
    EXPECT_TRUE(daemon->idle());
}

TEST_F(Conditions, AreaAndDesktop) {
    startServer(XServerOptions());
    start("trigger menu red key F12 if area 0 0 100 100\n"
          "trigger menu green key F12 if desktop 1\n"
          "trigger menu blue key F12\n");
    ASSERT_EQ(currentDesktop(display()), 0);
    movePointer(display(), 50, 99);
    EXPECT_EQ(opened("F12"), "red");
    movePointer(display(), 50, 100);  // just outside
    EXPECT_EQ(opened("F12"), "blue");
    ASSERT_TRUE(switchDesktop(display(), 1));
    EXPECT_EQ(opened("F12"), "green");
    movePointer(display(), 0, 0);
    EXPECT_EQ(opened("F12"), "red");
}

TEST_F(Conditions, MonitorByIndexAndByNameOnADummyXorgSplitByRandR) {
    XServerOptions options;
    options.kind = XServerKind::XorgDummy;
    startServer(options);
    server->xrandr({"--setmonitor", "LEFT", "1200/100x1080/100+0+0", "DUMMY0"});
    server->xrandr({"--setmonitor", "RIGHT", "720/100x1080/100+1200+0", "none"});
    start("trigger menu red key F12 if monitor RIGHT\n"
          "trigger menu green key F12 if monitor 0\n"
          "trigger menu blue key F11 if monitor 1\n");
    movePointer(display(), 1500, 500);
    EXPECT_EQ(opened("F12"), "red");
    EXPECT_EQ(opened("F11"), "blue");
    movePointer(display(), 600, 500);
    EXPECT_EQ(opened("F12"), "green");
    EXPECT_EQ(opened("F11"), "");

    // rondure -c warns of monitors that are not there now, and passes.
    const std::string file = dir.write("check", "trigger key F1 if monitor MIDDLE\n"
                                                "trigger key F2 if desktop 1 monitor 2\n"
                                                "trigger key F3 if monitor RIGHT\n"
                                                "menu\nicon red true\nend\n");
    ChildProcess check({RONDURE_BINARY, "-r", file, "-c"}, {{"HOME", dir.path()}});
    EXPECT_EQ(check.wait(), 0) << check.err();
    EXPECT_EQ(check.err(), "warning: no monitor MIDDLE now in line 1\n"
                           "warning: no monitor 2 now in line 2\n");
}
