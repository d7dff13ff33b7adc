// Live reload of the real daemon (saves, renames, links, SIGUSR1, rondure -R)
// and the configuration check rondure -c, seen from the grabs and messages.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

#include "ChildProcess.h"
#include "Grabs.h"
#include "Input.h"
#include "InstanceSocket.h"
#include "PngFixture.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"

using namespace RondureTest;

namespace {

const std::string binary = RONDURE_BINARY;

// One launcher; Escape closes the menu.
std::string withTrigger(const std::string &key, const std::string &extra = "") {
    return "trigger key " + key + "\nkey Escape Disappear\n" + extra +
           "menu\nicon a true\nend\n";
}

// Whether another client holds a grab on the key.
bool keyTaken(Display *display, const char *key) { return !keyGrabFree(display, key, 0); }

bool exists(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// What happens to the root's children: a menu coming up, a menu window
// replaced by a reload.
class RootWatch {
public:
    explicit RootWatch(Display *d) : display(d) {
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    // Waits for the next window to be destroyed.
    bool destroyed(double seconds = 5.0) {
        return waitFor([&] {
            XSync(display, False);
            XEvent event;
            return bool(XCheckTypedEvent(display, DestroyNotify, &event));
        }, seconds);
    }
    // Waits for the next map; its window in `window`.
    bool next(Window *window = nullptr, double seconds = 5.0) {
        return waitFor([&] {
            XSync(display, False);
            XEvent event;
            while (XCheckTypedEvent(display, MapNotify, &event))
                if (event.xmap.override_redirect) {
                    if (window)
                        *window = event.xmap.window;
                    return true;
                }
            return false;
        }, seconds);
    }

private:
    Display *display;
};

// rondure -r FILE started on the test's server, once it waits for triggers.
class RunningDaemon {
public:
    RunningDaemon(const XServer &server, const std::string &file_,
                  const std::map<std::string, std::string> &environment = {})
        : file(file_), socket(instanceSocket(file_, server.name())), display(server.display()),
          root(server.display()), launcher({binary, "-r", file_}, environment) {
        if (launcher.wait() != 0 || !waitFor([&] { return served(socket); }, 10.0))
            throw std::runtime_error("no daemon: " + launcher.err());
        auto found = findChildren({binary, file});
        if (found.size() != 1)
            throw std::runtime_error("not one daemon: " + launcher.err());
        pid = found[0];
        if (!waitFor([&] { return sleepsWithoutTimeout(pid); }, 10.0))
            throw std::runtime_error("the daemon does not wait: " + launcher.err());
    }
    ~RunningDaemon() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitForExit(pid, 5.0);
        }
    }
    int stop() {
        kill(pid, SIGTERM);
        int status = waitForExit(pid, 10.0);
        pid = -1;
        return status;
    }
    std::string err() const { return launcher.err(); }
    // A reload that worked replaces the menu window, then takes the new
    // grabs and waits again: only then may a test's probe grab the keys,
    // which would otherwise take one from under the daemon.
    bool reloaded(const char *key, const char *other) {
        return root.destroyed() && waitFor([&] { return sleepsWithoutTimeout(pid); }) &&
               keyTaken(display, key) && !keyTaken(display, other);
    }
    // Waits until standard error holds `count` copies of `message`.
    bool said(const std::string &message, int count) const {
        std::string expected;
        for (int i = 0; i < count; ++i)
            expected += message;
        return waitFor([&] { return err() == expected; });
    }

    std::string file;
    std::string socket;
    Display *display;
    RootWatch root;
    ChildProcess launcher;
    pid_t pid = -1;
};

// Writes a file elsewhere in the directory and renames it over `path`, as
// editors save.
void renameOver(const std::string &path, const std::string &content) {
    std::string temporary = path + ".new";
    writeFile(temporary, content);
    ASSERT_EQ(rename(temporary.c_str(), path.c_str()), 0);
}

TEST(Reload, SavesRenamesSignalsAndRequestsReadTheFileAgain) {
    XServer server;
    Display *display = server.display();
    TempDir home;
    std::string rc = home.write("rc", withTrigger("F11"));
    RunningDaemon daemon(server, rc, {{"HOME", home.path()}});
    ASSERT_TRUE(keyTaken(display, "F11"));

    writeFile(rc, withTrigger("F12"));
    EXPECT_TRUE(daemon.reloaded("F12", "F11")) << "saved in place";
    renameOver(rc, withTrigger("F11"));
    EXPECT_TRUE(daemon.reloaded("F11", "F12")) << "renamed over";

    // A faulty file changes nothing; each way of asking reads it once more,
    // and says which file failed and that the old configuration serves.
    const std::string message = "unknown directive bogus in line 3\n" + rc +
                                ": not reloaded, the old configuration stays in force\n";
    const std::string faulty = "trigger key F12\n\nbogus\n";
    writeFile(rc, faulty);
    EXPECT_TRUE(daemon.said(message, 1)) << daemon.err();
    kill(daemon.pid, SIGUSR1);
    EXPECT_TRUE(daemon.said(message, 2)) << daemon.err();
    // Asked over the channel, the daemon's answer reaches the caller too.
    ChildProcess request({binary, "-R", "-r", rc}, {{"HOME", home.path()}});
    EXPECT_EQ(request.wait(), 255);
    EXPECT_EQ(request.out(), "");
    EXPECT_EQ(request.err(), message);
    EXPECT_TRUE(daemon.said(message, 3)) << daemon.err();
    renameOver(rc, faulty);
    EXPECT_TRUE(daemon.said(message, 4)) << daemon.err();
    EXPECT_TRUE(keyTaken(display, "F11"));
    EXPECT_FALSE(keyTaken(display, "F12"));

    // The old configuration still serves.
    RootWatch maps(display);
    typeKey(display, "F11");
    ASSERT_TRUE(maps.next());
    typeKey(display, "Escape");
    ASSERT_TRUE(waitFor([&] { return sleepsWithoutTimeout(daemon.pid); }));

    // Files beside it are none of its business; a signal reads the good file.
    writeFile(rc + "~", withTrigger("F12"));
    writeFile(home.file("other"), withTrigger("F12"));
    ASSERT_EQ(link(home.file("other").c_str(), home.file("hardlink").c_str()), 0);
    writeFile(rc, withTrigger("F12"));
    EXPECT_TRUE(daemon.reloaded("F12", "F11"));
    ChildProcess good({binary, "-R", "-r", rc}, {{"HOME", home.path()}});
    EXPECT_EQ(good.wait(), 0);
    EXPECT_EQ(good.out() + good.err(), "");
    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_EQ(daemon.err(), message + message + message + message);
    EXPECT_FALSE(exists(daemon.socket));
}

TEST(Reload, ALinkedFileIsFollowedToItsTarget) {
    XServer server;
    Display *display = server.display();
    TempDir home, dotfiles;
    std::string target = dotfiles.write("rondurerc", withTrigger("F11"));
    std::string rc = home.file("rc");
    ASSERT_EQ(symlink(target.c_str(), rc.c_str()), 0);
    RunningDaemon daemon(server, rc, {{"HOME", home.path()}});
    ASSERT_TRUE(keyTaken(display, "F11"));

    // The target saved in place and renamed over, in its own directory.
    writeFile(target, withTrigger("F12"));
    EXPECT_TRUE(daemon.reloaded("F12", "F11")) << "target saved";
    renameOver(target, withTrigger("F11"));
    EXPECT_TRUE(daemon.reloaded("F11", "F12")) << "target renamed over";

    // The link pointed elsewhere, made in place and renamed over; then the
    // new target's saves count.
    std::string second = dotfiles.write("second", withTrigger("F12"));
    ASSERT_EQ(unlink(rc.c_str()), 0);
    ASSERT_EQ(symlink(second.c_str(), rc.c_str()), 0);
    EXPECT_TRUE(daemon.reloaded("F12", "F11")) << "link made anew";
    std::string third = dotfiles.write("third", withTrigger("F11"));
    ASSERT_EQ(symlink(third.c_str(), (rc + ".new").c_str()), 0);
    ASSERT_EQ(rename((rc + ".new").c_str(), rc.c_str()), 0);
    EXPECT_TRUE(daemon.reloaded("F11", "F12")) << "link renamed over";
    writeFile(third, withTrigger("F12"));
    EXPECT_TRUE(daemon.reloaded("F12", "F11")) << "new target saved";
    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_EQ(daemon.err(), "");
}

TEST(Reload, AShownMenuFinishesOnTheOldConfiguration) {
    XServer server;
    Display *display = server.display();
    TempDir home;
    std::string rc = home.write("rc", withTrigger("F11"));
    RunningDaemon daemon(server, rc, {{"HOME", home.path()}});
    RootWatch maps(display);
    movePointer(display, 500, 400);
    typeKey(display, "F11");
    Window shown = 0;
    ASSERT_TRUE(maps.next(&shown));

    writeFile(rc, withTrigger("F12", "size 128\n"));
    kill(daemon.pid, SIGUSR1);
    // The caller is not kept waiting until the menu closes.
    ChildProcess request({binary, "-R", "-r", rc}, {{"HOME", home.path()}});
    EXPECT_EQ(request.wait(), 0);
    EXPECT_EQ(request.out(), "a menu is shown: the file is read again once it closes\n");
    EXPECT_EQ(request.err(), "");
    // Nothing of the new file shows while the menu is open: the same window,
    // the same size, still mapped.
    EXPECT_FALSE(waitFor([&] {
        XWindowAttributes attributes;
        return !XGetWindowAttributes(display, shown, &attributes) ||
               attributes.map_state != IsViewable || attributes.width != 256;
    }, 0.5));
    typeKey(display, "Escape");
    EXPECT_TRUE(daemon.reloaded("F12", "F11"));

    typeKey(display, "F12");
    Window next = 0;
    ASSERT_TRUE(maps.next(&next));
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, next, &attributes));
    EXPECT_EQ(attributes.width, 128);
    EXPECT_NE(next, shown);
    typeKey(display, "Escape");
    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_EQ(daemon.err(), "");
}

// Memory of the configurations read before is let go: after a warm-up the
// resident set does not grow over a hundred reloads (one configuration kept
// per reload would be over a megabyte each), and a sanitized build reports
// no leak at the end.
TEST(Reload, AHundredReloadsKeepMemoryFlat) {
    XServer server;
    Display *display = server.display();
    TempDir home;
    std::string icons = home.file("icons");
    mkdir(icons.c_str(), 0755);
    std::string menu = "menu\n";
    for (int i = 0; i < 8; ++i) {
        writePng(icons + "/icon" + std::to_string(i) + ".png", 64, 64, 0xff102030u * (i + 1));
        menu += "icon icon" + std::to_string(i) + " true\n";
    }
    writePng(icons + "/indicator.png", 16, 16, 0xffffffff);
    auto configuration = [&](const char *key) {
        return "path " + icons + "\npreload menus\nactive-indicator " + icons +
               "/indicator.png\nignore-window panel\nalias x icon1\ntitle 1\n"
               "trigger key " + key + "\nkey Escape Disappear\n" + menu + "*\nend\n";
    };
    std::string rc = home.write("rc", configuration("F11"));
    // glibc raises its mmap threshold each time a large block is freed, so
    // the window's buffers of the first reloads move onto the heap; a fixed
    // threshold leaves only what the daemon keeps.
    RunningDaemon daemon(server, rc, {{"HOME", home.path()}, {"MALLOC_MMAP_THRESHOLD_", "131072"}});
    ASSERT_TRUE(keyTaken(display, "F11"));

    long warmed = 0;
    for (int n = 1; n <= 120; ++n) {
        const bool even = n % 2 == 0;
        writeFile(rc, configuration(even ? "F11" : "F12"));
        ASSERT_TRUE(even ? daemon.reloaded("F11", "F12") : daemon.reloaded("F12", "F11"))
            << "reload " << n << ": " << daemon.err();
        if (n == 20)
            warmed = residentKiB(daemon.pid);
    }
    long last = residentKiB(daemon.pid);
    EXPECT_LT(last - warmed, 512) << "from " << warmed << " KiB to " << last << " KiB";
    EXPECT_EQ(daemon.stop(), 0) << daemon.err();
    EXPECT_EQ(daemon.err(), "");
}

TEST(Reload, ProblemsAreWarnedOncePerReading) {
    XServer server;
    Display *display = server.display();
    TempDir home;
    std::string rc = home.write("rc", withTrigger("F11", "trigger key Mod4 spcae\n"
                                                         "trigger key Ctrl F4\n"));
    RunningDaemon daemon(server, rc, {{"HOME", home.path()}});
    const std::string warnings =
        "warning: unknown key name spcae in line 3\nwarning: unknown modifier Ctrl in line 4\n";
    EXPECT_EQ(daemon.err(), warnings);

    // The rest of the file works, and grabbing again after a menu tells
    // nothing more.
    RootWatch maps(display);
    typeKey(display, "F11");
    ASSERT_TRUE(maps.next());
    typeKey(display, "Escape");
    ASSERT_TRUE(waitFor([&] { return sleepsWithoutTimeout(daemon.pid); }));
    EXPECT_EQ(daemon.err(), warnings);

    // Each reading tells its own.
    writeFile(rc, withTrigger("F12"));
    EXPECT_TRUE(daemon.reloaded("F12", "F11"));
    EXPECT_EQ(daemon.err(), warnings);
    writeFile(rc, withTrigger("F11", "trigger menu nosuch key F5\n"));
    EXPECT_TRUE(daemon.reloaded("F11", "F12"));
    EXPECT_TRUE(waitFor([&] {
        return daemon.err() == warnings + "warning: unknown menu nosuch in line 3\n";
    })) << daemon.err();
    EXPECT_EQ(daemon.stop(), 0);
}

TEST(Reload, RequestWithoutADaemonSaysSo) {
    XServer server;
    TempDir home;
    std::string rc = home.write("rc", withTrigger("F11"));
    ChildProcess request({binary, "-r", rc, "-R"}, {{"HOME", home.path()}});
    EXPECT_EQ(request.wait(), 255);
    EXPECT_EQ(request.out(), "");
    EXPECT_EQ(request.err(), "no running instance to reload\n");
    EXPECT_TRUE(findChildren({binary, rc}).empty());
}

TEST(ConfigurationCheck, ReportsAsAStartWouldAndStartsNothing) {
    XServer server;
    TempDir home;
    std::string icons = home.file("icons");
    mkdir(icons.c_str(), 0755);
    std::string good = home.file("good");
    mkdir(good.c_str(), 0755);
    writePng(good + "/a.png", 8, 8, 0xff00ff00);
    writeFile(icons + "/broken.png", "no png");
    writeFile(icons + "/passwd", "root:x:0:0:root:/root:/bin/bash\n");
    // libpng's own words do not reach standard error.
    const std::string broken = "cannot open read from PNG stream";
    const std::string unchecked = "cannot open display, so the modifier key names, compositing, "
                                  "the font and the menu window were not checked\n";
    const std::string menu = "menu\nicon a true\nend\n";
    // What is installed: one theme and one application, never the machine's.
    for (const char *directory : {"share", "share/icons", "share/icons/Papirus", "share/applications"})
        mkdir(home.file(directory).c_str(), 0755);
    writeFile(home.file("share/icons/Papirus/index.theme"), "[Icon Theme]\nName=Papirus\n");
    writeFile(home.file("share/applications/real.desktop"), "[Desktop Entry]\nType=Application\nName=Real\nExec=real\n");
    struct Case {
        std::string name, configuration;
        int status;
        std::string out, err;
        bool display = true;
    } cases[] = {
        {"good", "path " + good + "\npreload all\n" + withTrigger("F11"), 0,
         "configuration ok\n", ""},
        {"faulty line", "trigger key F11\n# note\nsise 48\n", 255, "",
         "unknown directive sise in line 3\n"},
        {"bad stand-by image", "missing-icon " + icons + "/broken.png\n", 255, "",
         broken + " in line 1\n"},
        {"stand-by image that is no image", "\nmissing-icon " + icons + "/passwd\n", 255, "",
         broken + " in line 2\n"},
        {"bad indicator", "active-indicator " + icons + "/broken.png\n", 255, "",
         broken + " in line 1\n"},
        {"icon that cannot be decoded", "path " + icons + "\npreload all\n", 255, "",
         broken + "\n"},
        {"window too small", "size 7\n", 255, "", "window too small\n"},
        {"window too large", "width 40000\nheight 100\n", 255, "", "window too large\n"},
        // What a start reads past: every one told, in line order.
        {"dead lines",
         "trigger key Mod4 spcae\ntrigger key Ctrl F4\ntrigger key Mod9 F4\n"
         "trigger key NoSuchKey F4\ntrigger menu nosuch key F5\ntrigger button 256\n"
         "ignore-mask Ctrl\nmenu\nicno galculator\nicon a true\nend\n",
         255, "",
         "unknown key name spcae in line 1\nunknown modifier Ctrl in line 2\n"
         "unknown modifier Mod9 in line 3\nunknown modifier NoSuchKey in line 4\n"
         "unknown menu nosuch in line 5\nbutton number 256 is outside 1 to 255 in line 6\n"
         "unknown modifier Ctrl in line 7\nunknown directive icno in a menu block in line 9\n"},
        {"two modifiers", "trigger key Mod1+Shift Tab\n" + menu, 0, "configuration ok\n", ""},
        // A theme or an application that is not installed leaves every icon
        // it would give missing.
        {"not installed",
         "icon-theme NoSuchTheme\ntrigger key F11\nmenu\nicon nosuch.desktop\nicon real.desktop\n"
         "menu sub\nend\nend\n",
         255, "", "icon theme NoSuchTheme is not installed in line 1\nno desktop entry nosuch.desktop in line 4\n"},
        {"theme in another case", "icon-theme papirus\n" + withTrigger("F11"), 255, "",
         "icon theme papirus is not installed (Papirus is) in line 1\n"},
        {"installed", "icon-theme Papirus\ntrigger key F11\nmenu\nicon real.desktop\nend\n", 0,
         "configuration ok\n", ""},
        {"no display, not installed", "icon-theme papirus\ntrigger key F11\nmenu\nicon nosuch.desktop\nend\n",
         255, "",
         "icon theme papirus is not installed (Papirus is) in line 1\nno desktop entry nosuch.desktop in line 4\n" +
             unchecked,
         false},
        // As editors write files: a byte-order mark, CR-LF line ends.
        {"mark and CR-LF", "\xEF\xBB\xBFtrigger key F11\r\n\r\nmenu\r\nicon a true\r\nend\r\n", 0,
         "configuration ok\n", ""},
        // No compositing manager runs: the daemon paints over the screen.
        {"compositing", "compositing 1\n" + menu, 0, "configuration ok\n",
         "warning: compositing 1 without a compositing manager: drawing over a copy of the "
         "screen instead in line 1\n"},
        {"no display", withTrigger("F11"), 0, "configuration ok\n", unchecked, false},
        {"no display, a modifier", "trigger key Ctrl F4\n" + menu, 0, "configuration ok\n",
         unchecked, false},
        {"no display, a key name", "trigger key Mod4 spcae\n" + menu, 255, "",
         "unknown key name spcae in line 1\n" + unchecked, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string rc = home.write("rc", c.configuration);
        // A socket file left there stays: the check neither binds nor removes it.
        std::string socket = instanceSocket(rc, server.name());
        int stale = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socket.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        close(stale);

        std::map<std::string, std::string> environment{{"HOME", home.path()},
                                                       {"XDG_DATA_HOME", home.file("data")},
                                                       {"XDG_DATA_DIRS", home.file("share")}};
        if (!c.display)
            environment["DISPLAY"] = ChildProcess::unset;
        ChildProcess check({binary, "-c", "-r", rc}, environment);
        EXPECT_EQ(check.wait(), c.status);
        EXPECT_EQ(check.out(), c.out);
        EXPECT_EQ(check.err(), c.err);
        EXPECT_TRUE(exists(socket));
        EXPECT_TRUE(findChildren({binary, rc}).empty()) << "a daemon was started";
        unlink(socket.c_str());
    }
    ChildProcess missing({binary, "-r", home.file("none"), "-c"}, {{"HOME", home.path()}});
    EXPECT_EQ(missing.wait(), 255);
    EXPECT_EQ(missing.err(), "cannot read configuration file !\n" + home.file("none") + ": missing\n");
    // The example that ships (it names icon directories, but preloads none).
    ChildProcess example({binary, "-c", "-r", RONDURE_SOURCE_DIR "/examples/rondurerc"},
                         {{"HOME", home.path()}});
    EXPECT_EQ(example.wait(), 0);
    EXPECT_EQ(example.out() + example.err(), "configuration ok\n");
}

// A new user has no file of their own yet: the system-wide one serves a start,
// and -c and -p say which file they read.
TEST(ConfigurationCheck, WithoutTheUsersFileTheSystemWideOneServes) {
    XServer server;
    TempDir dir;
    const std::string home = dir.file("home"), xdg = dir.file("xdg");
    for (const std::string &d : {home, xdg, xdg + "/rondure"})
        ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    const std::string rc = xdg + "/rondure/rondurerc";
    writeFile(rc, withTrigger("F11"));
    const std::map<std::string, std::string> environment{{"HOME", home},
                                                         {"XDG_CONFIG_DIRS", xdg}};
    ChildProcess check({binary, "-c"}, environment);
    EXPECT_EQ(check.wait(), 0);
    EXPECT_EQ(check.out(), "configuration ok\n");
    EXPECT_EQ(check.err(), "configuration file: " + rc + "\n");
    ChildProcess print({binary, "-p"}, environment);
    EXPECT_EQ(print.wait(), 0);
    EXPECT_EQ(print.out(), "a\tmissing\ttrue\t\n");
    EXPECT_EQ(print.err(), "configuration file: " + rc + "\n");

    ChildProcess start({binary}, environment);
    ASSERT_EQ(start.wait(), 0);
    const std::string socket = instanceSocket(rc, server.name());
    ASSERT_TRUE(waitFor([&] { return served(socket); }, 10.0)) << start.err();
    auto found = findChildren({binary});
    ASSERT_EQ(found.size(), 1u);
    Display *display = server.display();
    ASSERT_TRUE(waitFor([&] { return keyTaken(display, "F11"); }));
    RootWatch maps(display);
    typeKey(display, "F11");
    EXPECT_TRUE(maps.next()) << start.err();
    typeKey(display, "Escape");
    kill(found[0], SIGTERM);
    EXPECT_EQ(waitForExit(found[0], 10.0), 0);
}

TEST(ConfigurationCheck, LeavesARunningDaemonAlone) {
    XServer server;
    Display *display = server.display();
    TempDir home;
    std::string rc = home.write("rc", withTrigger("F11"));
    RunningDaemon daemon(server, rc, {{"HOME", home.path()}});
    ChildProcess check({binary, "-c", "-r", rc}, {{"HOME", home.path()}});
    EXPECT_EQ(check.wait(), 0);
    EXPECT_EQ(check.out(), "configuration ok\n");
    EXPECT_TRUE(served(daemon.socket));
    EXPECT_TRUE(keyTaken(display, "F11"));
    RootWatch maps(display);
    typeKey(display, "F11");
    EXPECT_TRUE(maps.next()) << "the check took the daemon's trigger";
    typeKey(display, "Escape");
    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_EQ(daemon.err(), "");
}

}  // namespace
