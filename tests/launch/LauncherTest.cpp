// Programs started as a desktop launcher starts them: nothing of the daemon
// in the child, and startup sequences that begin and end as their notice
// says, as a monitor on the root window sees them.
#include <gtest/gtest.h>

#include "launch/Launcher.h"

#include "ChildProcess.h"
#include "SequenceMonitor.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"

#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

using namespace Rondure;
using namespace RondureTest;

namespace {

}  // namespace

// A daemon started with signals ignored or blocked, or with a startup id of
// its own, passes none of it on.
TEST(Launcher, ChildrenStartWithDefaultSignalsAndTheirOwnStartupId) {
    XServer server;
    TempDir dir;
    struct sigaction ignore {}, previousQuit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGQUIT, &ignore, &previousQuit);
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigprocmask(SIG_BLOCK, &blocked, &previousMask);
    setenv("DESKTOP_STARTUP_ID", "stale-id_TIME1", 1);
    struct Case {
        const char *name;
        StartupNotice notice;
        bool id;
    } cases[] = {
        {"plain", StartupNotice::UntilExit, true},
        {"taking part", StartupNotice::UntilMapped, true},
        {"none", StartupNotice::Off, false},
    };
    {
        Launcher launcher(server.display());
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const std::string out = dir.file(std::to_string(int(c.notice)));
            LaunchRequest request;
            // What the program started sees (the shell, which waits, keeps
            // signals of its own blocked and ignored meanwhile).
            request.command = "echo \"id=$DESKTOP_STARTUP_ID\" > " + out +
                              "; exec grep -E '^Sig(Blk|Ign)' /proc/self/status >> " + out;
            request.notice = c.notice;
            request.time = 4242;
            pid_t pid = launcher.start(request);
            ASSERT_GT(pid, 0);
            ASSERT_EQ(waitForExit(pid, 10), 0);
            std::istringstream lines(readFile(out));
            std::string id, blockedLine, ignored;
            std::getline(lines, id);
            std::getline(lines, blockedLine);
            std::getline(lines, ignored);
            EXPECT_EQ(blockedLine, "SigBlk:\t0000000000000000");
            EXPECT_EQ(ignored, "SigIgn:\t0000000000000000");
            if (c.id) {
                EXPECT_NE(id.find("_TIME4242"), std::string::npos) << id;
                EXPECT_EQ(id.find("stale"), std::string::npos) << id;
            } else {
                EXPECT_EQ(id, "id=");
            }
        }
    }
    unsetenv("DESKTOP_STARTUP_ID");
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGQUIT, &previousQuit, nullptr);
}

// A plain command's sequence ends when its shell ends, so that a command
// that maps nothing leaves no busy pointer; one of a program that takes part
// waits for the program (or the time-out, or the launcher's end).
TEST(Launcher, SequencesEndAsTheirNoticeSays) {
    XServer server;
    SequenceMonitor monitor(server.display());
    auto launcher = std::make_unique<Launcher>(server.display());
    LaunchRequest plain;
    plain.command = "exit 0";
    plain.name = "Tools";
    plain.time = 777;
    LaunchRequest takingPart = plain;
    takingPart.notice = StartupNotice::UntilMapped;
    takingPart.name = "Editor";
    LaunchRequest silent = plain;
    silent.notice = StartupNotice::Off;

    pid_t first = launcher->start(plain);
    pid_t second = launcher->start(takingPart);
    pid_t third = launcher->start(silent);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_GT(third, 0);
    const std::vector<std::string> open = launcher->openSequences();
    ASSERT_EQ(open.size(), 2u);
    ASSERT_TRUE(waitFor([&] {
        monitor.pump();
        return monitor.begun.size() == 2;
    }));
    EXPECT_EQ(monitor.begun[open[0]], "Tools");
    EXPECT_EQ(monitor.begun[open[1]], "Editor");
    EXPECT_EQ(monitor.times[open[0]], 777u);
    for (pid_t pid : {first, second, third})
        ASSERT_EQ(waitForExit(pid, 10), 0);

    launcher->collect();
    EXPECT_EQ(launcher->openSequences(), std::vector<std::string>{open[1]});
    ASSERT_TRUE(waitFor([&] {
        monitor.pump();
        return monitor.hasEnded(open[0]);
    }));
    EXPECT_FALSE(monitor.hasEnded(open[1]));

    launcher.reset();
    EXPECT_TRUE(waitFor([&] {
        monitor.pump();
        return monitor.hasEnded(open[1]);
    }));
    EXPECT_EQ(monitor.begun.size(), 2u);
}

TEST(Launcher, TheProgramOfACommandIsItsFirstWord) {
    const struct {
        const char *command, *program;
    } cases[] = {
        {"mousepad", "mousepad"},
        {"  /usr/bin/xterm -e top", "xterm"},
        {"firefox-esr;true", "firefox-esr"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Launcher::programOf(c.command), c.program) << c.command;
}
