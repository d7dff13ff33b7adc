// Hundreds of openings and actions while another client makes, renames and
// destroys windows as fast as it can, the keyboard mapping changes and
// launched commands end in storms of SIGCHLD: the daemon must live through
// it, and neither its memory nor its descriptors may grow.
//   RONDURE_SOAK_OPENINGS=N runs N openings instead of 500, for long runs;
//   the figures are printed and recorded as test properties.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "ClientWindow.h"
#include "Input.h"
#include "Wait.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace RondureTest;

namespace {

// Until killed: windows of four classes appear, change their titles and
// vanish, so the menus keep gaining and losing items while they are built.
pid_t startChurn(const std::string &displayName, unsigned long *made) {
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Display *display = XOpenDisplay(displayName.c_str());
    if (!display)
        _exit(1);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const char *names[] = {"red", "green", "stranger", "other"};
    Window windows[8] = {};
    for (unsigned long n = 0;; ++n) {
        Window &slot = windows[n % 8];
        if (slot) {
            XDestroyWindow(display, slot);
            slot = 0;
        } else {
            slot = XCreateSimpleWindow(display, DefaultRootWindow(display), int(n % 500),
                                       int(n % 300), 60, 40, 0, 0, 0x707070);
            XClassHint hint{const_cast<char *>(names[n % 4]), const_cast<char *>("Churn")};
            XSetClassHint(display, slot, &hint);
            XStoreName(display, slot, names[n % 4]);
            XMapWindow(display, slot);
            ++*made;
        }
        // A window that lives on gets a new title, in both properties.
        if (Window renamed = windows[(n + 3) % 8]) {
            const std::string title = "Fenêtre ✓ " + std::to_string(n);
            XStoreName(display, renamed, title.c_str());
            XChangeProperty(display, renamed, netName, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(title.data()),
                            int(title.size()));
        }
        // One request at a time, so the server's queue stays short and the
        // churn runs as fast as the server takes it.
        XSync(display, False);
    }
}

// A key code without symbols, which the test may map and unmap at will.
KeyCode spareKeyCode(Display *display) {
    int first, last, perCode;
    XDisplayKeycodes(display, &first, &last);
    KeySym *symbols = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perCode);
    KeyCode spare = 0;
    for (int code = last; code >= first && !spare; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && symbols[(code - first) * perCode + i] == NoSymbol;
        if (empty)
            spare = KeyCode(code);
    }
    XFree(symbols);
    return spare;
}

long descriptorCount(pid_t pid) {
    DIR *fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!fds)
        return -1;
    long count = 0;
    while (const dirent *entry = readdir(fds))
        count += entry->d_name[0] != '.';
    closedir(fds);
    return count;
}

// The children of `parent` that have ended and were not reaped, and all of them.
void childrenOf(pid_t parent, int &zombies, int &all) {
    zombies = all = 0;
    DIR *proc = opendir("/proc");
    if (!proc)
        return;
    while (const dirent *entry = readdir(proc)) {
        pid_t pid = pid_t(atoi(entry->d_name));
        char state;
        pid_t itsParent;
        if (pid > 0 && processStatus(pid, state, itsParent) && itsParent == parent) {
            ++all;
            zombies += state == 'Z';
        }
    }
    closedir(proc);
}

int openingsToRun() {
    const char *value = getenv("RONDURE_SOAK_OPENINGS");
    const int count = value ? atoi(value) : 0;
    return count > 0 ? count : 500;
}

}  // namespace

TEST(Soak, OpeningsWhileWindowsComeAndGoAndChildrenEnd) {
    const int openings = openingsToRun();
    XServer server(XServerOptions{true});
    TempDir dir;
    std::string icons = dir.path() + "/icons/";
    mkdir(icons.c_str(), 0755);
    const char *names[] = {"red", "green", "blue", "yellow"};
    for (int i = 0; i < 4; ++i)
        writeIcon(icons + names[i] + ".png", 48, 0xff000000u | (0x40u << (i * 6)));
    writeIcon(icons + "indicator.png", 16, 0xffffffff);
    // Each launch forks twenty short children, and signals the daemon with
    // SIGCHLD as each starts, on top of its own end.
    const std::string storm =
        "\"echo >> " + dir.path() + "/launched; i=0; while [ $i -lt 20 ]; do /bin/true & "
        "kill -CHLD $PPID; i=$((i+1)); done; wait\"";
    const std::string configuration =
        "path " + icons + "\ntrigger button 3\ntrigger key F12\n"
        "button 1 Launch\nbutton 2 ShowNext\nbutton 4 SpinNext\nbutton 5 SpinPrevious\n"
        "key h Hide\nkey c Close\nkey l Launch\nkey Escape Disappear\ntitle 1\nminimum-number 6\n"
        "active-indicator " + icons + "indicator.png\n"
        "menu\n*\nicon red " + storm + "\nicon green " + storm + "\nmenu sub\nicon blue " + storm +
        "\nend\nicon yellow " + storm + "\nend\nmenu all\n**\nend\n";
    Daemon daemon(server, dir, configuration, {{"SHELL", "/bin/sh"}});
    Display *display = server.display();
    auto *made = static_cast<unsigned long *>(
        mmap(nullptr, sizeof(unsigned long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    *made = 0;
    // Stopped before the server also when an assertion ends the test early.
    struct Churn {
        pid_t pid;
        bool stop() {
            const bool wasRunning = pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            pid = -1;
            return wasRunning;
        }
        ~Churn() { stop(); }
    } churn{startChurn(server.name(), made)};
    const KeyCode spare = spareKeyCode(display);
    ASSERT_NE(spare, 0) << "no key code without symbols";
    const long residentAtStart = residentKiB(daemon.pid());
    const long descriptorsAtStart = descriptorCount(daemon.pid());

    // Caches that end at a bound (each icon scaled to every size the ring
    // asks for, a title plate per text width) fill in the first half: the
    // second half must not grow.
    const int warmUp = openings / 2;
    long residentAfterWarmUp = 0, descriptorsAfterWarmUp = 0, mappingChanges = 0;
    // The resident set after each tenth of the openings, for long runs.
    std::string residentCurve;
    for (int round = 0; round < openings; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Now and then the spare key gets a symbol or loses it again; the
        // daemon looks its trigger keys up anew each time.
        if (round % 25 == 7) {
            KeySym symbol = round % 50 == 7 ? XK_F20 : NoSymbol;
            XChangeKeyboardMapping(display, spare, 1, &symbol, 1);
            ++mappingChanges;
        }
        const int x = 300 + (round * 37) % 400, y = 250 + (round * 53) % 250;
        movePointer(display, x, y);
        if (round % 3 == 0)
            typeKey(display, "F12");
        else if (round % 3 == 1)
            clickButton(display, 3);
        else
            ASSERT_EQ(daemon.show(round % 2 ? "all" : ""), 0) << "the second start failed";
        ASSERT_TRUE(daemon.waitOpened()) << daemon.err();
        // Somewhere on the ring, then one action.
        movePointer(display, x + 60 - (round % 5) * 30, y + (round % 7) * 15 - 45);
        switch (round % 6) {
        case 0:
            clickButton(display, 1);  // Launch or a switch to the sub menu
            break;
        case 1:
            clickButton(display, 2);
            break;
        case 2:
            clickButton(display, 4);
            clickButton(display, 5);
            break;
        case 3:
            typeKey(display, "h");
            break;
        case 4:
            typeKey(display, "c");
            break;
        default:
            typeKey(display, "l");
            break;
        }
        // Whatever the action did, Escape closes what is still open.
        if (daemon.mapped())
            typeKey(display, "Escape");
        ASSERT_TRUE(daemon.waitClosed()) << daemon.err();
        if (round == warmUp) {
            residentAfterWarmUp = residentKiB(daemon.pid());
            descriptorsAfterWarmUp = descriptorCount(daemon.pid());
        }
        if ((round + 1) % std::max(1, openings / 10) == 0)
            residentCurve += " " + std::to_string(residentKiB(daemon.pid()));
        ASSERT_TRUE(daemon.alive()) << daemon.err();
    }
    const long residentAtEnd = residentKiB(daemon.pid());
    const long descriptorsAtEnd = descriptorCount(daemon.pid());
    EXPECT_TRUE(churn.stop()) << "the churn did not live to the end";
    const unsigned long windowsMade = *made;
    munmap(made, sizeof *made);
    const std::string launchLog = readFile(dir.path() + "/launched");
    const long launches = long(std::count(launchLog.begin(), launchLog.end(), '\n'));

    EXPECT_GT(windowsMade, static_cast<unsigned long>(openings) * 4) << "the churn hardly ran";
    EXPECT_GT(launches, openings / 20) << "hardly any command was launched";
    // Every launched command ends within moments, and the daemon reaps it.
    int zombies = 0, children = 0;
    EXPECT_TRUE(waitFor([&] {
        childrenOf(daemon.pid(), zombies, children);
        return children == 0;
    })) << children << " children of the daemon left, " << zombies << " of them zombies";

    // The second half of the openings may not cost more than a little noise.
    EXPECT_LT(residentAtEnd - residentAfterWarmUp, 1024)
        << residentAfterWarmUp << " KiB after " << warmUp << " openings, " << residentAtEnd
        << " at the end";
    EXPECT_EQ(descriptorsAtEnd, descriptorsAfterWarmUp);
    const std::string figures =
        std::to_string(openings) + " openings, " + std::to_string(windowsMade) + " windows, " +
        std::to_string(launches) + " launches, " + std::to_string(mappingChanges) +
        " mapping changes; resident " + std::to_string(residentAtStart) + " at the start, " +
        std::to_string(residentAfterWarmUp) + " after " + std::to_string(warmUp) +
        " openings, " + std::to_string(residentAtEnd) + " KiB at the end; descriptors " +
        std::to_string(descriptorsAtStart) + ", " + std::to_string(descriptorsAfterWarmUp) +
        ", " + std::to_string(descriptorsAtEnd) + "; resident by tenths:" + residentCurve;
    std::printf("soak: %s\n", figures.c_str());
    RecordProperty("figures", figures);

    EXPECT_EQ(daemon.stop(30), 0) << daemon.err();
    struct stat info;
    EXPECT_NE(stat(daemon.socketPath().c_str(), &info), 0) << "socket file left behind";
}
