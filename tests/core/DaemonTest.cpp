// The rondure program end to end: command line, start-up failures, forwarding, signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "ChildProcess.h"
#include "Input.h"
#include "InstanceSocket.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"
#include "wm/WaylandSession.h"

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

// The names in a directory, "." and ".." left out.
std::vector<std::string> directoryEntries(const std::string &path) {
    std::vector<std::string> names;
    if (DIR *directory = opendir(path.c_str())) {
        while (dirent *entry = readdir(directory))
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, ".."))
                names.push_back(entry->d_name);
        closedir(directory);
    }
    return names;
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
        {{"--help"}, helpText("rondure"), "", 0},
        {{"-x", "--help"}, helpText("rondure"), "Skipping unknown flag 'x'\n", 0},
        {{"--helpme", "-h"}, helpText("rondure"), "Skipping unknown flag '-'\n", 0},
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
    for (const char *option : {"-v", "--version"}) {
        SCOPED_TRACE(option);
        ChildProcess p({binary, option}, {{"DISPLAY", ChildProcess::unset}});
        EXPECT_EQ(p.wait(), 0);
        std::string out = p.out();
        EXPECT_EQ(out.substr(0, 14), "rondure 1.1.0\n");
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 7) << out;
        EXPECT_NE(out.find("\n\n"), std::string::npos) << "no empty line among the notices";
        EXPECT_EQ(p.err(), "");
    }
}

// The starting process waits for the background one's word: a start that
// fails ends with 255, its message out before the shell's prompt would be.
TEST(RondureStartUp, FailuresEndTheStartWith255AfterTheMessage) {
    XServer server;
    TempDir home;
    const std::string fifo = home.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    mkdir(home.file("directory").c_str(), 0755);
    const std::string missing = home.file("none");
    struct Case {
        std::string name, configuration;
        std::vector<std::string> args;  // after the program; "CFG" is the file
        bool display;
        std::string message;
        bool forks = true;
    } cases[] = {
        {"unknown directive", "sise 48\n", {"-r", "CFG"}, true,
         "unknown directive sise in line 1\n"},
        {"bad trigger line", "# comment\n\ntrigger key\n", {"-r", "CFG"}, true,
         "insufficient arguments to trigger directive in line 3\n"},
        {"missing file", "", {"-r", missing}, true,
         "cannot read configuration file !\n" + missing + ": missing\n"},
        {"dash file name", "", {"-r", "-h"}, true,
         "cannot read configuration file !\n-h: missing\n"},
        {"a directory", "", {"-r", home.file("directory")}, true,
         "cannot read configuration file !\n" + home.file("directory") + ": a directory\n"},
        {"a named pipe", "", {"-r", fifo}, true,
         "cannot read configuration file !\n" + fifo + ": not a regular file\n"},
        // It would wait for a writer for ever.
        {"a named pipe checked", "", {"-c", "-r", fifo}, true,
         "cannot read configuration file !\n" + fifo + ": not a regular file\n", false},
        {"no display", "trigger key F12\n", {"-r", "CFG"}, false, "cannot open display\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = home.write("rc", c.configuration);
        std::vector<std::string> args{binary};
        for (const auto &a : c.args)
            args.push_back(a == "CFG" ? file : a);
        std::map<std::string, std::string> environment{{"HOME", home.path()}};
        if (!c.display)
            environment["DISPLAY"] = ChildProcess::unset;
        DaemonGuard guard{{binary, args.back()}};
        ChildProcess p(args, environment);
        EXPECT_EQ(p.wait(), 255);
        EXPECT_EQ(p.err(), c.message);
        EXPECT_EQ(p.out(), "");
        EXPECT_EQ(adoptedExit(c.forks ? 5.0 : 0.1), c.forks ? 255 : -1);
    }
}

// A start that takes long (here a server that never answers the
// connection) does not hold its caller: it ends with 0 after its wait,
// while the daemon goes on coming up.
TEST(RondureStartUp, ASlowStartEndsItsCallerAfterTheWait) {
    const std::string directory = "/tmp/.X11-unix";
    mkdir(directory.c_str(), 01777);
    int number = 4000 + getpid() % 1000;
    while (exists(directory + "/X" + std::to_string(number)))
        ++number;
    const std::string path = directory + "/X" + std::to_string(number);
    int silent = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(silent);
        GTEST_SKIP() << "cannot bind " << path;
    }
    listen(silent, 4);
    TempDir home;
    std::string rc = home.write("rc", menus);
    DaemonGuard guard{{binary, rc}};
    ChildProcess start({binary, "-r", rc},
                       {{"HOME", home.path()}, {"DISPLAY", ":" + std::to_string(number)}});
    EXPECT_EQ(start.wait(10), 0) << "the caller waited for the daemon";
    EXPECT_EQ(findChildren({binary, rc}).size(), 1u) << "the daemon did not go on";
    close(silent);
    unlink(path.c_str());
}

TEST(RondureDaemon, ForwardsToTheRunningInstanceAndStopsCleanly) {
    XServer server;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        TempDir home;
        std::string rc = home.write("rc", menus);
        std::string socket = instanceSocket(rc, server.name());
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
        // A menu the daemon lacks: its answer reaches the caller.
        ChildProcess unknown({binary, "-r", rc, "-m", "nosuch"}, environment);
        EXPECT_EQ(unknown.wait(), 255);
        EXPECT_EQ(unknown.err(), "unknown menu nosuch\n");
        EXPECT_EQ(adoptedExit(5.0), 255);
        ASSERT_TRUE(waitFor([&] { return sleepsWithoutTimeout(daemon); }));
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

// A socket file left by a killed daemon, under today's name or the one of
// the spelling before, is taken away by the next start.
TEST(RondureDaemon, StaleSocketFilesAreReplaced) {
    XServer server;
    TempDir home;
    std::string rc = home.write("rc", menus);
    std::string socket = instanceSocket(rc, server.name());
    std::string oldSpelling = rc + "-" + server.name();
    closeStaleSocket(socket);
    closeStaleSocket(oldSpelling);
    MenuMaps maps(server.display());
    DaemonGuard guard{{binary, rc}};
    ChildProcess first({binary, "-r", rc}, {{"HOME", home.path()}});
    ASSERT_EQ(first.wait(), 0);
    pid_t daemon = runningDaemon({binary, rc}, socket);
    ASSERT_GT(daemon, 0) << first.err();
    EXPECT_FALSE(exists(oldSpelling));
    ChildProcess second({binary, "-r", rc, "-m", "web"}, {{"HOME", home.path()}});
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(adoptedExit(5.0), 0);
    EXPECT_TRUE(maps.next()) << "the daemon said: " << first.err();
    kill(daemon, SIGTERM);
    EXPECT_EQ(waitForExit(daemon, 5.0), 0);
}

// Every spelling of the display and every path to the file reach the one
// daemon; a daemon of the spelling before, which answers nothing, is found
// too.
TEST(RondureDaemon, OneDaemonForEverySpellingOfDisplayAndFile) {
    XServer server;
    TempDir home, elsewhere;
    std::string rc = home.write("rc", menus);
    std::string link = elsewhere.file("linked");
    ASSERT_EQ(symlink(rc.c_str(), link.c_str()), 0);
    const std::string number = std::to_string(server.number());
    std::map<std::string, std::string> environment{{"HOME", home.path()}};
    DaemonGuard guard{{binary, rc}};
    MenuMaps maps(server.display());
    ChildProcess first({binary, "-r", rc}, environment);
    ASSERT_EQ(first.wait(), 0);
    pid_t daemon = runningDaemon({binary, rc}, instanceSocket(rc, server.name()));
    ASSERT_GT(daemon, 0) << first.err();
    ASSERT_TRUE(waitFor([&] { return sleepsWithoutTimeout(daemon); }));
    struct Case {
        std::string display, file;
    } cases[] = {
        {":" + number + ".0", rc},
        {"unix:" + number, rc},
        {"unix/:" + number + ".0", rc},
        {":0" + number, rc},
        {server.name(), link},
        {"unix:" + number + ".0", link},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("DISPLAY=" + c.display + " -r " + c.file);
        auto env = environment;
        env["DISPLAY"] = c.display;
        ChildProcess second({binary, "-r", c.file, "-m", "web"}, env);
        EXPECT_EQ(second.wait(), 0) << second.err();
        EXPECT_EQ(adoptedExit(5.0), 0);
        EXPECT_TRUE(maps.next()) << first.err();
        EXPECT_TRUE(closeMenu(server.display(), daemon));
    }
    EXPECT_EQ(findChildren({binary, "-r"}).size(), 1u) << "not one daemon";
    kill(daemon, SIGTERM);
    EXPECT_EQ(waitForExit(daemon, 5.0), 0);

    // Bound under the old name, as a daemon from before bound it; it reads
    // the request and answers nothing.
    std::string oldSpelling = rc + "-" + server.name();
    int old = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    oldSpelling.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(old, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ChildProcess second({binary, "-r", rc, "-m", "web"}, environment);
    char request[64] = {};
    EXPECT_TRUE(waitFor([&] { return recv(old, request, sizeof request, MSG_DONTWAIT) > 0; }));
    EXPECT_STREQ(request, "show web\n");
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_EQ(adoptedExit(5.0), 0);
    EXPECT_FALSE(exists(instanceSocket(rc, server.name()))) << "a second daemon started";
    close(old);
    unlink(oldSpelling.c_str());
}

#ifndef __SANITIZE_ADDRESS__
// Two billion filler items cannot be had: the daemon ends with a message
// and takes its socket file along, instead of aborting and leaving it.
TEST(RondureDaemon, RunningOutOfMemoryEndsCleanly) {
    XServer server;
    TempDir home;
    std::string rc = home.write("rc", "trigger key F12\nminimum-number 2000000000\n"
                                      "menu\nicon a true\nend\n");
    std::string socket = instanceSocket(rc, server.name());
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

// The socket goes beside the file while its path fits the address, else
// into the user's runtime directory; either way the next start finds it.
TEST(RondureDaemon, ALongPathMovesTheSocketToTheRuntimeDirectory) {
    XServer server;
    for (size_t length : {108, 109}) {
        SCOPED_TRACE(length);
        TempDir home, runtime;
        std::string prefix = home.path() + "/";
        const size_t suffix = ("-" + server.name() + ".0").size();
        std::string rc = prefix + std::string(length - suffix - prefix.size(), 'c');
        writeFile(rc, menus);
        std::string beside = instanceSocket(rc, server.name());
        ASSERT_EQ(beside.size(), length);
        const std::string privateDirectory = runtime.file("rondure");
        std::map<std::string, std::string> environment{{"HOME", home.path()},
                                                       {"XDG_RUNTIME_DIR", runtime.path()}};
        MenuMaps maps(server.display());
        DaemonGuard guard{{binary, rc}};
        ChildProcess first({binary, "-r", rc}, environment);
        ASSERT_EQ(first.wait(), 0) << first.err();
        std::string socket = beside;
        if (length == 109) {
            std::vector<std::string> names = directoryEntries(privateDirectory);
            ASSERT_EQ(names.size(), 1u);
            socket = privateDirectory + "/" + names[0];
            struct stat directory;
            ASSERT_EQ(stat(privateDirectory.c_str(), &directory), 0);
            EXPECT_EQ(directory.st_mode & 0777, 0700u);
            EXPECT_EQ(directoryEntries(home.path()).size(), 1u) << "something beside the file";
        }
        pid_t daemon = runningDaemon({binary, rc}, socket);
        ASSERT_GT(daemon, 0) << first.err();
        ChildProcess second({binary, "-r", rc}, environment);
        EXPECT_EQ(second.wait(), 0) << second.err();
        EXPECT_EQ(adoptedExit(5.0), 0);
        EXPECT_TRUE(maps.next()) << first.err();
        kill(daemon, SIGTERM);
        EXPECT_EQ(waitForExit(daemon, 5.0), 0);
        EXPECT_FALSE(exists(socket));
    }
}

// An ordinary user starts the daemon on a file in a directory it cannot
// write to (the installed example): the socket goes into a directory of
// its own, only its owner may use it, whatever the umask, and the next
// start finds it there.
TEST(RondureDaemon, AnUnprivilegedUserStartsOnAReadOnlyFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string uid = std::to_string(nobody->pw_uid), gid = std::to_string(nobody->pw_gid);
    auto asNobody = [&](std::vector<std::string> args) {
        std::vector<std::string> command{"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + gid,
                                         "--clear-groups", "--", "/bin/sh", "-c",
                                         "umask 000 && exec \"$0\" \"$@\""};
        command.insert(command.end(), args.begin(), args.end());
        return command;
    };
    XServer server;
    TempDir shared, home, runtime;
    ASSERT_EQ(chmod(shared.path().c_str(), 0755), 0);
    const std::string rc = shared.write("rondurerc", readFile(RONDURE_SOURCE_DIR "/examples/rondurerc"));
    const std::string secret = shared.write("secret", menus);
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    for (const TempDir *own : {&home, &runtime})
        ASSERT_EQ(chown(own->path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const std::string tmpDirectory = "/tmp/rondure-" + uid;
    const bool tmpDirectoryWasThere = exists(tmpDirectory);

    for (bool withRuntime : {true, false}) {
        SCOPED_TRACE(withRuntime ? "XDG_RUNTIME_DIR set" : "no XDG_RUNTIME_DIR");
        std::map<std::string, std::string> environment{
            {"HOME", home.path()},
            {"XDG_RUNTIME_DIR", withRuntime ? runtime.path() : ChildProcess::unset}};
        const std::string directory = withRuntime ? runtime.file("rondure") : tmpDirectory;
        MenuMaps maps(server.display());
        DaemonGuard guard{{binary, rc}};
        ChildProcess first(asNobody({binary, "-r", rc}), environment);
        ASSERT_EQ(first.wait(), 0) << first.err();
        std::vector<std::string> names = directoryEntries(directory);
        ASSERT_EQ(names.size(), 1u) << first.err();
        const std::string socket = directory + "/" + names[0];
        struct stat info;
        ASSERT_EQ(lstat(socket.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode, mode_t(S_IFSOCK | 0600));
        EXPECT_EQ(info.st_uid, nobody->pw_uid);
        ASSERT_EQ(lstat(directory.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode, mode_t(S_IFDIR | 0700));
        pid_t daemon = runningDaemon({binary, rc}, socket);
        ASSERT_GT(daemon, 0) << first.err();
        ASSERT_TRUE(waitFor([&] { return sleepsWithoutTimeout(daemon); }));

        // Root may write to the socket, but is another user: its request is
        // dropped. A reload served after it finds no menu shown.
        int other = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socket.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(sendto(other, "show\n", 5, 0, reinterpret_cast<sockaddr *>(&address),
                         sizeof address),
                  5);
        close(other);
        ChildProcess reload(asNobody({binary, "-r", rc, "-R"}), environment);
        EXPECT_EQ(reload.wait(), 0) << reload.err();
        EXPECT_EQ(reload.out() + reload.err(), "");
        EXPECT_EQ(maps.pending(), 0) << "another user's request was served";

        ChildProcess second(asNobody({binary, "-r", rc, "-m"}), environment);
        EXPECT_EQ(second.wait(), 0) << second.err();
        EXPECT_EQ(adoptedExit(5.0), 0);
        EXPECT_TRUE(maps.next()) << first.err();
        EXPECT_TRUE(closeMenu(server.display(), daemon));
        kill(daemon, SIGTERM);
        EXPECT_EQ(waitForExit(daemon, 5.0), 0);
        EXPECT_FALSE(exists(socket));
    }
    if (!tmpDirectoryWasThere)
        rmdir(tmpDirectory.c_str());

    ChildProcess refused(asNobody({binary, "-r", secret}), {{"HOME", home.path()}});
    EXPECT_EQ(refused.wait(), 255);
    EXPECT_EQ(refused.err(), "cannot read configuration file !\n" + secret + ": no permission\n");
    EXPECT_EQ(adoptedExit(5.0), 255);
}

// A file given through process substitution is a pipe that no other path
// names: it is read once, and the socket goes where its name leads.
TEST(RondureDaemon, AConfigurationFromAPipe) {
    XServer server;
    TempDir home, runtime;
    std::string rc = home.write("rc", menus);
    std::map<std::string, std::string> environment{{"HOME", home.path()},
                                                   {"XDG_RUNTIME_DIR", runtime.path()}};
    MenuMaps maps(server.display());
    DaemonGuard guard{{binary, "/dev/fd/"}};
    const std::string substituted = "exec \"$0\" -r <(cat \"$1\") \"${@:2}\"";
    ChildProcess first({"/bin/bash", "-c", substituted, binary, rc}, environment);
    ASSERT_EQ(first.wait(), 0) << first.err();
    std::vector<std::string> names = directoryEntries(runtime.file("rondure"));
    ASSERT_EQ(names.size(), 1u) << first.err();
    pid_t daemon = runningDaemon({binary, "/dev/fd/"}, runtime.file("rondure/" + names[0]));
    ASSERT_GT(daemon, 0) << first.err();
    ChildProcess second({"/bin/bash", "-c", substituted, binary, rc, "-m", "web"}, environment);
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_EQ(adoptedExit(5.0), 0);
    EXPECT_TRUE(maps.next()) << first.err();
    EXPECT_TRUE(closeMenu(server.display(), daemon));

    // Read to its end, the pipe would give an empty file: the configuration
    // in force stays.
    ChildProcess reload({"/bin/bash", "-c", substituted, binary, rc, "-R"}, environment);
    EXPECT_EQ(reload.wait(), 255);
    const std::string message = "cannot read configuration file !\n/dev/fd/63: a pipe, read only once\n"
                                "/dev/fd/63: not reloaded, the old configuration stays in force\n";
    EXPECT_EQ(reload.err(), message);
    EXPECT_TRUE(waitFor([&] { return first.err() == message; })) << first.err();
    typeKey(server.display(), "F12");
    EXPECT_TRUE(maps.next()) << "the trigger went with the reload";
    EXPECT_TRUE(closeMenu(server.display(), daemon));
    kill(daemon, SIGTERM);
    EXPECT_EQ(waitForExit(daemon, 5.0), 0);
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
    std::string socket = instanceSocket(home.file(".pierc"), server.name());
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
        std::string socket = instanceSocket(rc, server.name());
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

// XWayland gives X11 programs no global triggers: said once, by the daemon
// and by the check, and the daemon works as it would anywhere.
TEST(RondureDaemon, AWaylandSessionIsNamedOnceAndChangesNothingElse) {
    XServer server;
    TempDir home;
    std::string rc = home.write("rc", menus);
    std::string socket = instanceSocket(rc, server.name());
    const std::string warning = std::string(Rondure::WaylandSession::warning) + "\n";
    std::map<std::string, std::string> environment{{"HOME", home.path()},
                                                   {"WAYLAND_DISPLAY", "wayland-0"}};
    ChildProcess check({binary, "-c", "-r", rc}, environment);
    EXPECT_EQ(check.wait(), 0);
    EXPECT_EQ(check.out(), "configuration ok\n");
    EXPECT_EQ(check.err(), warning);
    // Without a display the variable alone tells.
    std::map<std::string, std::string> noDisplay = environment;
    noDisplay["DISPLAY"] = ChildProcess::unset;
    ChildProcess blind({binary, "-c", "-r", rc}, noDisplay);
    EXPECT_EQ(blind.wait(), 0);
    EXPECT_EQ(blind.err().rfind(warning, 0), 0u) << blind.err();

    DaemonGuard guard{{binary, rc}};
    MenuMaps maps(server.display());
    ChildProcess first({binary, "-r", rc}, environment);
    ASSERT_EQ(first.wait(), 0);
    pid_t daemon = runningDaemon({binary, rc}, socket);
    ASSERT_GT(daemon, 0) << first.err();
    ASSERT_TRUE(waitFor([&] { return sleepsWithoutTimeout(daemon); }));
    typeKey(server.display(), "F12");
    EXPECT_TRUE(maps.next()) << first.err();
    EXPECT_TRUE(closeMenu(server.display(), daemon));
    // A second start only hands over its request.
    ChildProcess second({binary, "-r", rc, "-m", "web"}, environment);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(adoptedExit(5.0), 0);
    EXPECT_EQ(second.err(), "");
    EXPECT_TRUE(maps.next()) << first.err();
    EXPECT_TRUE(closeMenu(server.display(), daemon));
    kill(daemon, SIGTERM);
    EXPECT_EQ(waitForExit(daemon, 5.0), 0);
    EXPECT_EQ(first.err(), warning);
}

}  // namespace
