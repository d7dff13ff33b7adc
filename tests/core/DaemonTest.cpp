// The rondure program end to end: command line, start-up failures, forwarding, signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "ChildProcess.h"
#include "Input.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"

using namespace RondureTest;

namespace {

const std::string binary = RONDURE_BINARY;

std::string helpText(const std::string &name) {
    return name + " [hvrm]\n"
                  "\t-h         this help\n"
                  "\t-v         show version\n"
                  "\t-r FILE    path and name of alternative configuration file\n"
                  "\t-m [MENU]  show already running instance\n"
                  "\t-R         reload the configuration of the running instance\n"
                  "\t-c         check the configuration file and exit\n"
                  "\t-p [MENU]  print the menu's items and where their icons come from\n";
}

// Every menu is one item with the built-in missing icon; Escape closes it.
const std::string menus = "trigger key F12\nkey Escape Disappear\n"
                          "menu\nicon a true\nend\nmenu web\nicon b true\nend\n";

// Maps of override-redirect windows on the root: the daemon's ring coming up.
class MenuMaps {
public:
    explicit MenuMaps(Display *d) : display(d) {
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    // Maps seen so far and not yet taken.
    int pending() {
        XSync(display, False);
        XEvent event;
        while (XCheckTypedEvent(display, MapNotify, &event))
            maps += event.xmap.override_redirect;
        return maps;
    }
    // Takes the next map, waiting up to `seconds` for it.
    bool next(double seconds = 5.0) {
        if (!waitFor([&] { return pending() > 0; }, seconds))
            return false;
        --maps;
        return true;
    }

private:
    Display *display;
    int maps = 0;
};

// Closes the shown menu and waits until the daemon waits for triggers again.
bool closeMenu(Display *display, pid_t daemon) {
    typeKey(display, "Escape");
    return waitFor([&] { return sleepsWithoutTimeout(daemon); });
}

bool exists(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The status of the next adopted child to end (the process that the program
// forked), or -1 when none ends within `seconds`.
int adoptedExit(double seconds) {
    int status = -1;
    waitFor([&] {
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
            return false;
        int raw;
        waitpid(info.si_pid, &raw, 0);
        status = decodeStatus(raw);
        return true;
    }, seconds, 1000);
    return status;
}

// Kills daemons a failing test left behind.
struct DaemonGuard {
    std::vector<std::string> words;
    ~DaemonGuard() {
        for (pid_t pid : findChildren(words)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Whether a process has bound `path` (a stale socket file refuses).
bool served(const std::string &path) {
    int s = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path);
    bool bound = connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(s);
    return bound;
}

// The daemon started from `words`, once it serves its channel.
pid_t runningDaemon(const std::vector<std::string> &words, const std::string &socket) {
    if (!waitFor([&] { return served(socket); }))
        return -1;
    auto found = findChildren(words);
    return found.size() == 1 ? found[0] : -1;
}

void closeStaleSocket(const std::string &path) {
    int s = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(s);
}

TEST(RondureCommandLine, TextsAndStatusesWithoutADaemon) {
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
        int status;
    } cases[] = {
        {{"-h"}, helpText("rondure"), "", 0},
        {{"-?"}, helpText("rondure"), "", 0},
        {{"-help"}, helpText("rondure"), "", 0},
        {{"-x", "foo", "-h"}, helpText("rondure"),
         "Skipping unknown flag 'x'\nskipping unknown argument \"foo\"\n", 0},
        {{"-h", "-r"}, helpText("rondure"), "", 0},
        {{"-r"}, "", "missing FILE argument\n", 255},
        {{"-m", "-r"}, "", "missing FILE argument\n", 255},
        {{"-r", "a", "-m", "web", "-r"}, "", "missing FILE argument\n", 255},
        {{"-", "-r"}, "", "Skipping unknown flag ''\nmissing FILE argument\n", 255},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{binary};
        std::string shown;
        for (const auto &a : c.args) {
            args.push_back(a);
            shown += " " + a;
        }
        SCOPED_TRACE("rondure" + shown);
        ChildProcess p(args, {{"DISPLAY", ChildProcess::unset}});
        EXPECT_EQ(p.wait(), c.status);
        EXPECT_EQ(p.out(), c.out);
        EXPECT_EQ(p.err(), c.err);
    }
    // A forked child would end at once without a display.
    EXPECT_EQ(adoptedExit(0.3), -1) << "a process was forked";
}

TEST(RondureCommandLine, VersionText) {
    ChildProcess p({binary, "-v"});
    EXPECT_EQ(p.wait(), 0);
    std::string out = p.out();
    EXPECT_EQ(out.substr(0, 14), "rondure 1.1.0\n");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 7) << out;
    EXPECT_NE(out.find("\n\n"), std::string::npos) << "no empty line among the notices";
    EXPECT_EQ(p.err(), "");
}

// The parent ends with 0 at the fork; the background process reports.
TEST(RondureStartUp, FailuresEndTheBackgroundProcessWith255) {
    XServer server;
    TempDir home;
    struct Case {
        std::string name, configuration;
        std::vector<std::string> args;  // after the program; "CFG" is the file
        bool display;
        std::string message;
    } cases[] = {
        {"unknown directive", "sise 48\n", {"-r", "CFG"}, true,
         "unknown directive sise in line 1\n"},
        {"bad trigger line", "# comment\n\ntrigger key\n", {"-r", "CFG"}, true,
         "insufficient arguments to trigger directive in line 3\n"},
        {"missing file", "", {"-r", "MISSING"}, true, "cannot read configuration file !\n"},
        {"dash file name", "", {"-r", "-h"}, true, "cannot read configuration file !\n"},
        {"no display", "trigger key F12\n", {"-r", "CFG"}, false, "cannot open display\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = home.write("rc", c.configuration);
        std::vector<std::string> args{binary};
        for (const auto &a : c.args)
            args.push_back(a == "CFG" ? file : a == "MISSING" ? home.file("none") : a);
        std::map<std::string, std::string> environment{{"HOME", home.path()}};
        if (!c.display)
            environment["DISPLAY"] = ChildProcess::unset;
        DaemonGuard guard{{binary, args.back()}};
        ChildProcess p(args, environment);
        EXPECT_EQ(p.wait(), 0);
        EXPECT_EQ(adoptedExit(5.0), 255);
        EXPECT_EQ(p.err(), c.message);
        EXPECT_EQ(p.out(), "");
    }
}

TEST(RondureDaemon, ForwardsToTheRunningInstanceAndStopsCleanly) {
    XServer server;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        TempDir home;
        std::string rc = home.write("rc", menus);
        std::string socket = rc + "-" + server.name();
        std::map<std::string, std::string> environment{{"HOME", home.path()}};
        DaemonGuard guard{{binary, rc}};
        MenuMaps maps(server.display());

        // A menu named at the first start is not shown: the daemon goes
        // straight to its wait for triggers.
        ChildProcess first({binary, "-r", rc, "-m", "first"}, environment);
        ASSERT_EQ(first.wait(), 0);
        pid_t daemon = runningDaemon({binary, rc}, socket);
        ASSERT_GT(daemon, 0) << "no daemon; it said: " << first.err();
        ASSERT_TRUE(waitFor([&] { return sleepsWithoutTimeout(daemon); }));
        EXPECT_EQ(maps.pending(), 0);

        // Programs started from menus must inherit neither connection.
        std::string fds = "/proc/" + std::to_string(daemon) + "/fdinfo/";
        for (int fd = 3; fd < 64; ++fd) {
            std::ifstream info(fds + std::to_string(fd));
            if (!info)
                continue;
            std::string key, flags;
            while (info >> key >> flags && key != "flags:") {
            }
            EXPECT_TRUE(std::stoul(flags, nullptr, 8) & 02000000)
                << "descriptor " << fd << " is inherited by children";
        }

        // Forwarding never reads the configuration file.
        writeFile(rc, "bogus\n");
        for (const char *menu : {"", "web"}) {
            std::vector<std::string> args{binary, "-r", rc};
            if (*menu) {
                args.push_back("-m");
                args.push_back(menu);
            }
            ChildProcess second(args, environment);
            EXPECT_EQ(second.wait(), 0);
            EXPECT_EQ(adoptedExit(5.0), 0);
            EXPECT_EQ(second.err(), "");
            EXPECT_TRUE(maps.next()) << "no menu for \"" << menu << "\"; " << first.err();
            EXPECT_TRUE(closeMenu(server.display(), daemon));
        }
        EXPECT_EQ(maps.pending(), 0);
        // The daemon itself reads the saved file again, fails, says which
        // file, and keeps serving its menus.
        EXPECT_TRUE(waitFor([&] {
            return first.err() == "unknown directive bogus in line 1\n" + rc +
                                      ": not reloaded, the old configuration stays in force\n";
        })) << first.err();

        kill(daemon, signalNumber);
        EXPECT_EQ(waitForExit(daemon, 5.0), 0);
        EXPECT_FALSE(exists(socket)) << "socket file left behind";
    }
}

TEST(RondureDaemon, StaleSocketFileIsReplaced) {
    XServer server;
    TempDir home;
    std::string rc = home.write("rc", menus);
    std::string socket = rc + "-" + server.name();
    closeStaleSocket(socket);
    MenuMaps maps(server.display());
    DaemonGuard guard{{binary, rc}};
    ChildProcess first({binary, "-r", rc}, {{"HOME", home.path()}});
    ASSERT_EQ(first.wait(), 0);
    pid_t daemon = runningDaemon({binary, rc}, socket);
    ASSERT_GT(daemon, 0) << first.err();
    ChildProcess second({binary, "-r", rc, "-m", "web"}, {{"HOME", home.path()}});
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(adoptedExit(5.0), 0);
    EXPECT_TRUE(maps.next()) << "the daemon said: " << first.err();
    kill(daemon, SIGTERM);
    EXPECT_EQ(waitForExit(daemon, 5.0), 0);
}

#ifndef __SANITIZE_ADDRESS__
// Two billion filler items cannot be had: the daemon ends with a message
// and takes its socket file along, instead of aborting and leaving it.
TEST(RondureDaemon, RunningOutOfMemoryEndsCleanly) {
    XServer server;
    TempDir home;
    std::string rc = home.write("rc", "trigger key F12\nminimum-number 2000000000\n"
                                      "menu\nicon a true\nend\n");
    std::string socket = rc + "-" + server.name();
    DaemonGuard guard{{binary, rc}};
    ChildProcess first({"/bin/sh", "-c", "ulimit -v 1000000 && exec \"$0\" \"$@\"", binary,
                        "-r", rc},
                       {{"HOME", home.path()}});
    ASSERT_EQ(first.wait(), 0);
    pid_t daemon = runningDaemon({binary, rc}, socket);
    ASSERT_GT(daemon, 0) << first.err();
    ChildProcess second({binary, "-r", rc, "-m"}, {{"HOME", home.path()}});
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(adoptedExit(5.0), 0);
    EXPECT_EQ(waitForExit(daemon, 30.0), 255);
    EXPECT_EQ(first.err(), "out of memory\n");
    EXPECT_FALSE(exists(socket)) << "socket file left behind";
}
#endif

// The longest path that fits the address works both ways; one byte more is
// refused instead of being cut to a name the next start would not find.
TEST(RondureDaemon, SocketPathLengthLimit) {
    XServer server;
    for (size_t length : {108, 109}) {
        SCOPED_TRACE(length);
        TempDir home;
        std::string prefix = home.path() + "/";
        std::string rc = prefix + std::string(length - 1 - server.name().size() - prefix.size(), 'c');
        writeFile(rc, menus);
        MenuMaps maps(server.display());
        std::string socket = rc + "-" + server.name();
        ASSERT_EQ(socket.size(), length);
        DaemonGuard guard{{binary, rc}};
        ChildProcess first({binary, "-r", rc}, {{"HOME", home.path()}});
        ASSERT_EQ(first.wait(), 0);
        if (length == 109) {
            EXPECT_EQ(adoptedExit(5.0), 255);
            EXPECT_EQ(first.err(), "instance socket path longer than 108 bytes: " + socket + "\n");
            continue;
        }
        pid_t daemon = runningDaemon({binary, rc}, socket);
        ASSERT_GT(daemon, 0) << first.err();
        ChildProcess second({binary, "-r", rc}, {{"HOME", home.path()}});
        EXPECT_EQ(second.wait(), 0);
        EXPECT_EQ(adoptedExit(5.0), 0);
        EXPECT_TRUE(maps.next()) << first.err();
        kill(daemon, SIGTERM);
        EXPECT_EQ(waitForExit(daemon, 5.0), 0);
    }
}

// The program name comes from how it was started, and names the default file.
TEST(RondureDaemon, DefaultFileFollowsHomeAndProgramName) {
    XServer server;
    TempDir home;
    std::string program = home.file("pie");
    ASSERT_EQ(symlink(binary.c_str(), program.c_str()), 0);
    ChildProcess help({program, "-h"});
    EXPECT_EQ(help.wait(), 0);
    EXPECT_EQ(help.out(), helpText("pie"));

    home.write(".pierc", "trigger key F12\n");
    std::string socket = home.file(".pierc-" + server.name());
    DaemonGuard guard{{program}};
    ChildProcess first({program}, {{"HOME", home.path()}});
    ASSERT_EQ(first.wait(), 0);
    pid_t daemon = runningDaemon({program}, socket);
    ASSERT_GT(daemon, 0) << first.err();
    kill(daemon, SIGTERM);
    EXPECT_EQ(waitForExit(daemon, 5.0), 0);
    EXPECT_FALSE(exists(socket));
}

// A lost server (a logout, a crash) ends the daemon with its own word and
// status, and the socket file goes too, whether it waits or shows a menu.
TEST(RondureDaemon, LostServerEndsWith255AndTakesTheSocketFile) {
    for (bool menuShown : {false, true}) {
        SCOPED_TRACE(menuShown ? "menu shown" : "waiting");
        XServer server;
        TempDir home;
        std::string rc = home.write("rc", menus);
        std::string socket = rc + "-" + server.name();
        DaemonGuard guard{{binary, rc}};
        MenuMaps maps(server.display());
        ChildProcess first({binary, "-r", rc}, {{"HOME", home.path()}});
        ASSERT_EQ(first.wait(), 0);
        pid_t daemon = runningDaemon({binary, rc}, socket);
        ASSERT_GT(daemon, 0) << first.err();
        ASSERT_TRUE(waitFor([&] { return sleepsWithoutTimeout(daemon); }));
        if (menuShown) {
            typeKey(server.display(), "F12");
            ASSERT_TRUE(maps.next()) << first.err();
        }
        server.killServer();
        EXPECT_EQ(waitForExit(daemon, 5.0), 255);
        EXPECT_EQ(first.err(), "X connection lost\n");
        EXPECT_FALSE(exists(socket)) << "socket file left behind";
    }
}

}  // namespace
