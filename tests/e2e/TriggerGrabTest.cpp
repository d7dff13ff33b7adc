// Trigger keys without a modifier beside the default bindings of real window
// managers, refused grabs as the user reads them, and Caps Lock.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "ClientWindow.h"
#include "Connection.h"
#include "Grabs.h"
#include "Input.h"
#include "Wait.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/stat.h>

#include <stdexcept>

using namespace RondureTest;

namespace {

const unsigned int numLock = Mod2Mask, capsLock = LockMask;
const unsigned int lockCombinations[] = {0, numLock, capsLock, numLock | capsLock};

// `triggers` from line 2 on, one launcher and Escape to close the menu.
std::string configuration(const TempDir &dir, const std::string &triggers) {
    std::string icons = dir.file("icons");
    mkdir(icons.c_str(), 0755);
    writeIcon(icons + "/red.png", 48, 0xffff0000);
    return "path " + icons + "\n" + triggers + "key Escape Disappear\nmenu\nicon red true\nend\n";
}

XServerOptions under(WindowManagerKind kind) {
    XServerOptions options;
    options.windowManager = true;
    options.windowManagerKind = kind;
    return options;
}

// Types a desktop binding of the window manager until the desktop changes:
// proof that the window manager holds its key grabs.
bool switchDesktop(Display *display, const std::string &key, const std::string &modifier,
                   long desktop) {
    return waitFor([&] {
        typeKey(display, key, {modifier});
        return currentDesktop(display) == desktop;
    }, 5.0, 50000);
}

// Opens the menu with `key` and closes it, which makes the daemon grab its
// triggers again.
void openAndClose(Daemon &daemon, Display *display, const std::string &key,
                  const std::vector<std::string> &modifiers = {}) {
    typeKey(display, key, modifiers);
    ASSERT_TRUE(daemon.waitOpened()) << "the menu did not open: " << daemon.err();
    typeKey(display, "Escape");
    ASSERT_TRUE(daemon.waitClosed()) << "the menu did not close: " << daemon.err();
}

// Gives an unused key code a KeySym, which tells every client that the
// keyboard mapping changed.
void changeKeyboardMapping(Display *display) {
    int low, high, perCode;
    XDisplayKeycodes(display, &low, &high);
    KeySym *map = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perCode);
    int freeCode = 0;
    for (int code = high; code >= low && !freeCode; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - low) * perCode + i] == NoSymbol;
        if (empty)
            freeCode = code;
    }
    XFree(map);
    if (!freeCode)
        throw std::runtime_error("no unused key code");
    KeySym symbol = XK_F20;
    XChangeKeyboardMapping(display, freeCode, 1, &symbol, 1);
    XSync(display, False);
}

}  // namespace

// Openbox binds Super+F1 to Super+F4 with every lock combination.
TEST(OpenboxDefaults, BareF2OpensTheRingAndSuperF2StillSwitchesTheDesktop) {
    XServer server(under(WindowManagerKind::OpenboxDefaults));
    Display *display = server.display();
    ASSERT_TRUE(switchDesktop(display, "F2", "Super_L", 1)) << "openbox took no Super+F2";
    ASSERT_TRUE(switchDesktop(display, "F1", "Super_L", 0));

    TempDir dir;
    Daemon daemon(server, dir, configuration(dir, "trigger key F2\nignore-mask Num_Lock\n"));
    openAndClose(daemon, display, "F2");
    setLock(display, "Num_Lock", numLock, true);
    openAndClose(daemon, display, "F2");
    setLock(display, "Num_Lock", numLock, false);

    typeKey(display, "F2", {"Super_L"});
    EXPECT_TRUE(waitFor([&] { return currentDesktop(display) == 1; }))
        << "Super+F2 did not reach openbox";
    EXPECT_FALSE(daemon.mapped());
    EXPECT_EQ(daemon.err(), "") << "nothing was refused";
    EXPECT_EQ(daemon.stop(), 0);
}

// Fluxbox binds Control+F12 and Super+F12 (and Control+Super+F12).
TEST(FluxboxDefaults, BareF12OpensTheRing) {
    XServer server(under(WindowManagerKind::FluxboxDefaults));
    Display *display = server.display();
    ASSERT_TRUE(switchDesktop(display, "F2", "Control_L", 1)) << "fluxbox took no Control+F2";
    ASSERT_TRUE(switchDesktop(display, "F1", "Control_L", 0));
    ASSERT_FALSE(keyGrabFree(display, "F12", ControlMask)) << "fluxbox does not bind Control+F12";

    TempDir dir;
    Daemon daemon(server, dir,
                  configuration(dir, "trigger key F12\nignore-mask Num_Lock\nignore-mask Lock\n"));
    openAndClose(daemon, display, "F12");
    EXPECT_EQ(daemon.err(), "") << "nothing was refused";
    EXPECT_EQ(daemon.stop(), 0);
}

TEST(FluxboxDefaults, AHeldBareKeyIsReportedOnceAndEveryCombinationFreedAtTheEnd) {
    XServer server(under(WindowManagerKind::FluxboxDefaults));
    Display *display = server.display();
    ASSERT_TRUE(switchDesktop(display, "F2", "Control_L", 1)) << "fluxbox took no Control+F2";
    Connection other;
    ASSERT_EQ(grabKey(other, "F12", 0), 0);

    TempDir dir;
    Daemon daemon(server, dir,
                  configuration(dir, "trigger key F12\nignore-mask Num_Lock\nignore-mask Lock\n"));
    const std::string refusal =
        "cannot grab trigger key F12 alone in line 2: another program holds it\n";
    EXPECT_EQ(daemon.err(), refusal);
    // The combinations with a lock are the daemon's: each opening and
    // closing grabs again, and so does a keyboard mapping change, which
    // reaches the daemon before the key typed after it.
    setLock(display, "Num_Lock", numLock, true);
    openAndClose(daemon, display, "F12");
    changeKeyboardMapping(display);
    setLock(display, "Caps_Lock", capsLock, true);
    openAndClose(daemon, display, "F12");
    setLock(display, "Num_Lock", numLock, false);
    openAndClose(daemon, display, "F12");
    setLock(display, "Caps_Lock", capsLock, false);
    EXPECT_EQ(daemon.err(), refusal) << "told more than once, or more than the refusal";

    EXPECT_EQ(daemon.stop(), 0);
    ungrabKey(other, "F12", 0);
    for (unsigned int locks : lockCombinations)
        EXPECT_TRUE(keyGrabFree(display, "F12", locks)) << "combination " << locks << " kept";
}

// Lock is the core protocol's Caps Lock bit, though no watched key sits on it.
TEST(CapsLock, SuperSpaceFiresWithCapsLockOn) {
    XServer server;
    Display *display = server.display();
    TempDir dir;
    Daemon daemon(server, dir,
                  configuration(dir, "trigger key Mod4 space\nignore-mask Num_Lock\n"
                                     "ignore-mask Lock\n"));
    setLock(display, "Caps_Lock", capsLock, true);
    openAndClose(daemon, display, "space", {"Super_L"});
    setLock(display, "Num_Lock", numLock, true);
    openAndClose(daemon, display, "space", {"Super_L"});
    setLock(display, "Num_Lock", numLock, false);
    setLock(display, "Caps_Lock", capsLock, false);
    EXPECT_EQ(daemon.err(), "");
    EXPECT_EQ(daemon.stop(), 0);
}
