// Child processes for end-to-end tests.
// gtest must come before Xlib, which defines Bool as a macro.
#include <gtest/gtest.h>

#include "ChildProcess.h"

#include "wm/XConnection.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "Wait.h"

namespace RondureTest {

namespace {

// Starts programs as children with their output in files, and reads /proc to find processes and
// tell how they sleep. The static object here sets the subreaper flag before main() runs; orphaned
// descendants then get this process as parent, which lets findChildren() match a daemon by parent
// pid and waitForExit() reap it. The /proc functions share readProcessFile(), where a process that
// has gone reads as empty text and so as no match.
struct Subreaper {
    Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
} subreaper;

}  // namespace

// Exit code 3 stays 3, and death by SIGKILL, signal 9, gives 128 + 9 = 137. A status that is
// neither gives -1, the value that also marks a child not yet collected.
int decodeStatus(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

ChildProcess::ChildProcess(const std::vector<std::string> &args,
                           const std::map<std::string, std::string> &environment)
    : command(args) {
    // Directory and paths are set before the fork, so that the child writes where the parent will
    // read.
    dir = makeTempDir("rondure-child");
    outPath = dir + "/stdout";
    errPath = dir + "/stderr";
    childPid = fork();
    if (childPid < 0)
        throw std::runtime_error(std::string("fork: ") + strerror(errno));
    if (childPid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Drops the originals of the three duplicates and whatever the test had open, such as X
        // connections, which would otherwise stay open as long as the child lives.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        // The program meets a private X server, never the Wayland session
        // the suite may run in, unless the test says otherwise.
        unsetenv("WAYLAND_DISPLAY");
        for (const auto &[name, value] : environment) {
            if (value == unset)
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        // The pointers refer to the strings in `args`, which stay alive until the exec. The list
        // must end in a null pointer.
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        // No PATH search takes place, so the first argument has to be a usable path. The call
        // returns just on failure, and 127 is the shell's code for that.
        execv(argv[0], argv.data());
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    // A collected child is left alone, since its pid may by then belong to another process.
    if (childPid > 0 && status < 0) {
        kill(childPid, SIGKILL);
        waitpid(childPid, nullptr, 0);
    }
    // The program, or a daemon it forked that kept its standard error, met
    // an X error under RONDURE_STRICT_X_ERRORS: whatever the test checked,
    // that is a fault.
    const std::string printed = err();
    // Adds a failure without throwing or returning, so the destructor goes on to its clean-up.
    if (printed.find(Rondure::XErrorHandler::strictMessage) != std::string::npos)
        ADD_FAILURE() << command.front() << " ended on an unexpected X error:\n" << printed;
    // Comes last, because err() reads a file in this directory.
    removeTree(dir);
}

bool ChildProcess::finished() {
    // A child can be collected once, so later calls answer from the stored status.
    if (status >= 0)
        return true;
    int raw;
    if (waitpid(childPid, &raw, WNOHANG) == childPid) {
        status = decodeStatus(raw);
        return true;
    }
    return false;
}

int ChildProcess::wait(double seconds) {
    // After a time-out this call returns -1, but the decoded status is stored: a later wait()
    // returns 137 if the SIGKILL ended the process.
    if (!waitFor([&] { return finished(); }, seconds, 1000)) {
        kill(childPid, SIGKILL);
        int raw;
        waitpid(childPid, &raw, 0);
        status = decodeStatus(raw);
        return -1;
    }
    return status;
}

std::string ChildProcess::out() const { return readFile(outPath); }
std::string ChildProcess::err() const { return readFile(errPath); }

// A pid that is not a child of this process also gives -1, after the full wait, because waitpid()
// never returns it.
int waitForExit(pid_t pid, double seconds) {
    int result = -1;
    waitFor([&] {
        int raw;
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            result = decodeStatus(raw);
            return true;
        }
        return false;
    }, seconds, 1000);
    return result;
}

// A process may end while we read its files: that reads as "", where a
// stream would throw from the middle of the read.
std::string readProcessFile(const std::string &path) {
    std::string content;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    ssize_t n;
    // Files under /proc mostly report size 0, so the end is found by reading until nothing comes.
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, size_t(n));
    close(fd);
    return n < 0 ? std::string() : content;
}

bool processStatus(pid_t pid, char &state, pid_t &parent) {
    std::string stat = readProcessFile("/proc/" + std::to_string(pid) + "/stat");
    // The state and the parent follow the closing parenthesis of the command name.
    auto close = stat.rfind(')');
    if (close == std::string::npos || stat.size() < close + 4)
        return false;
    // A command name may itself contain a parenthesis, so the last one counts: "12 (a) b) S 1 ..."
    // leaves "S 1 ...", which is state S and parent 1.
    std::istringstream fields(stat.substr(close + 2));
    long ppid = 0;
    if (!(fields >> state >> ppid))
        return false;
    parent = pid_t(ppid);
    return true;
}

std::vector<pid_t> findChildren(const std::vector<std::string> &words) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    pid_t self = getpid();
    while (dirent *entry = readdir(proc)) {
        char *end;
        long pid = strtol(entry->d_name, &end, 10);
        // Skips entries such as "self" or "meminfo", where the number does not reach the end of
        // the name.
        if (*end || pid <= 0)
            continue;
        char state;
        pid_t parent;
        // A zombie has ended and has no command line left to match.
        if (!processStatus(pid_t(pid), state, parent) || parent != self || state == 'Z')
            continue;
        std::string cmd = readProcessFile(std::string("/proc/") + entry->d_name + "/cmdline");
        // Arguments are separated by NULs there; with spaces instead, one search word can span
        // several of them.
        for (auto &c : cmd)
            if (c == '\0')
                c = ' ';
        // With no words given every live child matches.
        bool all = true;
        for (const auto &w : words)
            all = all && cmd.find(w) != std::string::npos;
        if (all)
            found.push_back(pid_t(pid));
    }
    closedir(proc);
    return found;
}

namespace {

// Whether the process blocks in select or pselect, and with which time-out
// (the fifth argument, "0x0" for none).
bool sleepsInSelect(pid_t pid, std::string &timeout) {
    std::istringstream file(readProcessFile("/proc/" + std::to_string(pid) + "/syscall"));
    std::vector<std::string> fields;
    for (std::string field; file >> field;)
        fields.push_back(field);
    // A blocked process shows the call number and then its arguments, so the fifth argument is
    // field 5. A running one shows a single word and is turned away here.
    if (fields.size() < 6)
        return false;
#if defined(__x86_64__)
    const bool waiting = fields[0] == "23" || fields[0] == "270";
#elif defined(__aarch64__)
    const bool waiting = fields[0] == "72";
#else
    const bool waiting = true;  // no table here: trust the time-out alone
#endif
    timeout = fields[5];
    return waiting;
}

}  // namespace

bool sleepsWithoutTimeout(pid_t pid) {
    std::string timeout;
    // A process that is not in select gives false here and in sleepsWithTimeout(), so the two are
    // not opposites.
    return sleepsInSelect(pid, timeout) && timeout == "0x0";
}

bool sleepsWithTimeout(pid_t pid) {
    std::string timeout;
    return sleepsInSelect(pid, timeout) && timeout != "0x0";
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    while (dirent *entry = readdir(proc)) {
        char *end;
        long pid = strtol(entry->d_name, &end, 10);
        char state;
        pid_t itsParent;
        // Zombies are kept here, unlike in findChildren().
        if (!*end && pid > 0 && processStatus(pid_t(pid), state, itsParent) && itsParent == parent)
            found.push_back(pid_t(pid));
    }
    closedir(proc);
    return found;
}

bool hasArmedTimer(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    DIR *fds = opendir((base + "/fd").c_str());
    if (!fds)
        return false;
    bool armed = false;
    while (dirent *entry = readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[256];
        // readlink() adds no terminating NUL, so the comparison below uses the returned length.
        const ssize_t length =
            readlink((base + "/fd/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (length <= 0 || std::string(target, size_t(length)) != "anon_inode:[timerfd]")
            continue;
        // A disarmed timer reads "it_value: (0, 0)".
        const std::string info = readProcessFile(base + "/fdinfo/" + entry->d_name);
        static const std::string disarmed = "it_value: (0, 0)\n";
        // The comparison includes the closing parenthesis and the line end, so the text matches
        // just when both numbers are zero.
        const size_t at = info.find("it_value:");
        if (at != std::string::npos && info.compare(at, disarmed.size(), disarmed) != 0)
            armed = true;
    }
    closedir(fds);
    return armed;
}

long residentKiB(pid_t pid) {
    std::istringstream status(readProcessFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    // From "VmRSS:   1234 kB" the part after the colon is parsed: leading blanks are skipped and
    // the unit ends the number, giving 1234. A zombie has no such line and gives -1.
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::stol(line.substr(6));
    return -1;
}

}  // namespace RondureTest
