// Hundreds of openings and actions while another client makes and destroys
// windows as fast as it can: the daemon must live through it and not grow.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "ClientWindow.h"
#include "Input.h"
#include "Wait.h"

#include <X11/Xutil.h>

#include <csignal>
#include <fstream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace RondureTest;

namespace {

// Until killed: windows of four classes appear and vanish, so the menus
// keep gaining and losing items while they are built.
pid_t startChurn(const std::string &displayName, unsigned long *made) {
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Display *display = XOpenDisplay(displayName.c_str());
    if (!display)
        _exit(1);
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
        // One request at a time, so the server's queue stays short and the
        // churn runs as fast as the server takes it.
        XSync(display, False);
    }
}

}  // namespace

TEST(Soak, FiveHundredOpeningsWhileWindowsComeAndGo) {
    XServer server(XServerOptions{true});
    TempDir dir;
    std::string icons = dir.path() + "/icons/";
    mkdir(icons.c_str(), 0755);
    const char *names[] = {"red", "green", "blue", "yellow"};
    for (int i = 0; i < 4; ++i)
        writeIcon(icons + names[i] + ".png", 48, 0xff000000u | (0x40u << (i * 6)));
    writeIcon(icons + "indicator.png", 16, 0xffffffff);
    const std::string configuration =
        "path " + icons + "\ntrigger button 3\ntrigger key F12\n"
        "button 1 Launch\nbutton 2 ShowNext\nbutton 4 SpinNext\nbutton 5 SpinPrevious\n"
        "key h Hide\nkey c Close\nkey Escape Disappear\ntitle 1\nminimum-number 6\n"
        "active-indicator " + icons + "indicator.png\n"
        "menu\n*\nicon red true\nicon green true\nmenu sub\nicon blue true\nend\n"
        "icon yellow true\nend\nmenu all\n**\nend\n";
    Daemon daemon(server, dir, configuration);
    Display *display = server.display();
    auto *made = static_cast<unsigned long *>(
        mmap(nullptr, sizeof(unsigned long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    *made = 0;
    pid_t churn = startChurn(server.name(), made);

    long residentAfterWarmUp = 0;
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int x = 300 + (round * 37) % 400, y = 250 + (round * 53) % 250;
        movePointer(display, x, y);
        if (round % 3 == 0)
            typeKey(display, "F12");
        else if (round % 3 == 1)
            clickButton(display, 3);
        else
            daemon.show(round % 2 ? "all" : "");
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
            break;
        }
        // Whatever the action did, Escape closes what is still open.
        if (daemon.mapped())
            typeKey(display, "Escape");
        ASSERT_TRUE(daemon.waitClosed()) << daemon.err();
        if (round == 100)
            residentAfterWarmUp = residentKiB(daemon.pid());
        ASSERT_TRUE(daemon.alive()) << daemon.err();
    }
    long residentAtEnd = residentKiB(daemon.pid());
    kill(churn, SIGKILL);
    waitpid(churn, nullptr, 0);
    EXPECT_GT(*made, 2000u) << "the churn hardly ran";
    RecordProperty("windows_made", std::to_string(*made));
    munmap(made, sizeof *made);

    // Four hundred more openings may not cost more than a little noise.
    EXPECT_LT(residentAtEnd - residentAfterWarmUp, 1024)
        << residentAfterWarmUp << " KiB after 100 openings, " << residentAtEnd << " at the end";
    EXPECT_EQ(daemon.stop(30), 0) << daemon.err();
    struct stat info;
    EXPECT_NE(stat(daemon.socketPath().c_str(), &info), 0) << "socket file left behind";
}
