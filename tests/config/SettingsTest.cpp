// Settings without an X server: home directory, default file, action names,
// error texts and the checks that come before anything is read.
#include <gtest/gtest.h>

#include "base/Home.h"
#include "config/Directives.h"
#include "config/Settings.h"

#include "TempDir.h"
#include "ThrownMessage.h"

#include <climits>
#include <cstdlib>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Rondure;
using RondureTest::TempDir;
using RondureTest::writeFile;
using RondureTest::thrownMessage;

namespace {

// The home directory is kept for the life of the process, so every case runs
// in a fresh child and reports what it saw; exit status 0 unless it failed.
std::string inFreshProcess(const std::function<std::string()> &body, int &status) {
    int pipeEnds[2];
    // On this early return status is left untouched; the callers start it at -1, so their check
    // for 0 fails.
    if (pipe(pipeEnds) != 0)
        return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // Changes to the environment and the remembered home directory stay in the child and
        // vanish with it.
        std::string report = body();
        ssize_t written = write(pipeEnds[1], report.data(), report.size());
        // _exit skips the exit handlers and stdio buffers inherited from the parent, so the test
        // output is not flushed twice. Status 3 marks a report that was not written in full.
        _exit(written == ssize_t(report.size()) ? 0 : 3);
    }
    // The parent has to give up its own write end first: while any copy is open, read() would
    // never report the end and the loop below would hang.
    close(pipeEnds[1]);
    std::string report;
    char buffer[256];
    // Reading comes before waitpid(), as a child whose report fills the pipe could not exit until
    // someone drained it.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, size_t(n));
    close(pipeEnds[0]);
    waitpid(child, &status, 0);
    return report;
}

}  // namespace

TEST(HomeDirectory, DefaultFileComesFromHome) {
    int status = -1;
    std::string file = inFreshProcess([] {
        setenv("HOME", "/home/u", 1);
        // Keeps a system-wide file on the test machine from being chosen.
        setenv("XDG_CONFIG_DIRS", "/nonexistent", 1);
        Settings settings;
        settings.useDefaultFile("rondure");
        return settings.configurationFile;
    }, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(file, "/home/u/.rondurerc");
}

// A new user has no file of their own: the system-wide one serves, but never
// in place of a file of the user's that exists, readable or not.
TEST(HomeDirectory, WithoutTheUsersFileTheSystemWideOneIsRead) {
    TempDir dir;
    const std::string home = dir.file("home"), first = dir.file("first"),
                      second = dir.file("second");
    // The order matters: second must exist before the directory inside it can be made. first stays
    // empty, so a search has to go past it.
    for (const std::string &d : {home, first, second, second + "/rondure"})
        ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    const std::string system = second + "/rondure/rondurerc";
    writeFile(system, "");
    // When no directory has a file, the user's own path is still the answer, though nothing exists
    // there. The third row also puts a relative entry and an empty one into the list, and neither
    // may disturb the search.
    struct Case {
        const char *name;
        std::string own;  // "file", "link" (dangling), "" (none)
        std::string directories;
        std::string expected;
    } cases[] = {
        {"own file", "file", first + ":" + second, home + "/.rondurerc"},
        {"dangling link", "link", first + ":" + second, home + "/.rondurerc"},
        {"first that has one", "", first + ":relative:" + second + ":", system},
        {"none has one", "", first, home + "/.rondurerc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string own = home + "/.rondurerc";
        // All rows share one home, so the file or link of the previous row has to go first. Where
        // there is none, unlink() just fails, and the result is ignored.
        unlink(own.c_str());
        if (c.own == "file") {
            writeFile(own, "");
        } else if (c.own == "link") {
            // The target is never created. A check that follows links would call this file absent
            // and wrongly turn to the system-wide one.
            ASSERT_EQ(symlink(dir.file("nowhere").c_str(), own.c_str()), 0);
        }
        int status = -1;
        std::string file = inFreshProcess([&] {
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_DIRS", c.directories.c_str(), 1);
            Settings settings;
            settings.useDefaultFile("rondure");
            return settings.configurationFile;
        }, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(file, c.expected);
    }
}

TEST(HomeDirectory, FirstAnswerIsKept) {
    int status = -1;
    std::string seen = inFreshProcess([] {
        setenv("HOME", "/home/first", 1);
        // The first call settles the answer for this process; the changed HOME that follows must
        // have no effect on the second call.
        std::string first = homeDirectory();
        setenv("HOME", "/home/second", 1);
        return first + " " + homeDirectory();
    }, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, "/home/first /home/first");
}

TEST(HomeDirectory, WithoutHomeThePasswordDatabaseAnswers) {
    const passwd *entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // Copied at once, because the entry returned by getpwuid() may be overwritten by a later call.
    const std::string expected = entry->pw_dir;
    int status = -1;
    std::string seen = inFreshProcess([] {
        unsetenv("HOME");
        return homeDirectory();
    }, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, expected);
}

TEST(HomeDirectory, WithNeitherTheFileLiesInTheRootAndNothingIsKept) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become a user without a password entry";
    int status = -1;
    std::string report = inFreshProcess([] {
        unsetenv("HOME");
        uid_t stranger = 54321;
        // Looks for a user id without a password entry, counting up from an arbitrary start, so
        // that neither HOME nor the database can answer.
        while (getpwuid(stranger))
            ++stranger;
        if (setuid(stranger) != 0)
            _exit(2);
        Settings settings;
        settings.useDefaultFile("rondure");
        // Set only after the default file was chosen with an empty home, which gives "" +
        // "/.rondurerc". That homeDirectory() then returns /later shows that the failed lookup was
        // not remembered.
        setenv("HOME", "/later", 1);
        return settings.configurationFile + "\n" + homeDirectory();
    }, status);
    // Checked before the report, since a child that could not change its user leaves with status 2
    // and an empty report.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(report, "/.rondurerc\n/later");
}

TEST(Settings, ActionNamesAreExactKeywords) {
    Settings settings;
    // Case and surrounding blanks count, so "launch" and "Launch " are unknown. The word NoAction
    // is no keyword either: its result is the same as for any unknown name.
    const struct {
        const char *name;
        Action expected;
    } cases[] = {
        {"Launch", Launch},
        {"ShowNext", ShowNext},
        {"ShowPrevious", ShowPrevious},
        {"Hide", Hide},
        {"Close", Close},
        {"SpinUp", SpinUp},
        {"SpinDown", SpinDown},
        {"SpinNext", SpinNext},
        {"SpinPrevious", SpinPrevious},
        {"Disappear", Disappear},
        {"launch", NoAction},
        {"Launch ", NoAction},
        {"NoAction", NoAction},
        {"", NoAction},
    };
    for (const auto &c : cases)
        EXPECT_EQ(settings.actionFromName(c.name), c.expected) << "name: '" << c.name << "'";
}

TEST(Settings, ThrowErrorAppendsTheLineNumber) {
    Settings settings;
    EXPECT_EQ(thrownMessage([&] { settings.throwError("unknown directive foo", 12); }),
              "unknown directive foo in line 12");
    // The suffix is added to whatever text comes in, even an empty one, which leaves the leading
    // blank.
    EXPECT_EQ(thrownMessage([&] { settings.throwError("", 1); }), " in line 1");
}

TEST(Settings, UnreadableFileFailsBeforeAnythingIsReset) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // An empty path and a path below a directory that does not exist both count as missing.
    // Devices and pipes are refused by their type.
    struct Case {
        std::string path, reason;
    } cases[] = {
        {dir.file("missing"), "missing"},
        {dir.file("missing/rc"), "missing"},
        {dir.path(), "a directory"},
        {std::string(), "missing"},
        // Opening it would wait for a writer.
        {fifo, "not a regular file"},
        {"/dev/null", "not a regular file"},
    };
    for (const Case &c : cases) {
        Settings settings;
        // The width and the one trigger are markers: if load() reset anything before checking the
        // file, the two checks at the end of the loop would notice.
        settings.width = 5;
        settings.keyTriggers.push_back(Trigger());
        settings.configurationFile = c.path;
        // No display is needed: the file is checked before the keyboard.
        EXPECT_EQ(thrownMessage([&] { settings.load(nullptr); }),
                  "cannot read configuration file !\n" + c.path + ": " + c.reason)
            << "path: '" << c.path << "'";
        EXPECT_EQ(settings.width, 5);
        EXPECT_EQ(settings.keyTriggers.size(), 1u);
    }
}

TEST(Settings, IntegersFollowStrtolAndSaturate) {
    // Reading is decimal and stops at the first character that does not fit, so "48px" gives 48
    // and "0x10" gives 0; without any digits the result is 0. Numbers too large for int are
    // clamped, not cut: keeping just the low 32 bits of 99999999999 would give 1215752191 instead
    // of INT_MAX.
    const struct {
        const char *text;
        int expected;
    } cases[] = {
        {"48", 48},       {"48px", 48},           {"abc", 0},
        {"", 0},          {"-10", -10},           {"+3", 3},
        {" 7", 7},        {"0x10", 0},            {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN}, {"2147483647", INT_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readInteger(c.text), c.expected) << "text: '" << c.text << "'";
}
