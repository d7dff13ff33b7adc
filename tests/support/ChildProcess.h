// Runs a program of the project as a child and collects its output.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace RondureTest {

// A started program. Its standard output and error go to files, so output of
// processes it forks (the daemon keeps the inherited stderr) is kept too.
// The test process is made a child subreaper, so a daemon that the program
// forks becomes our child and its exit status can be collected. A standard
// error that tells of an X error under RONDURE_STRICT_X_ERRORS fails the test
// when the process object goes.
class ChildProcess {
public:
    // `environment` entries override the test's environment (less
    // WAYLAND_DISPLAY); a value of "\x01unset" removes the variable.
    ChildProcess(const std::vector<std::string> &args,
                 const std::map<std::string, std::string> &environment = {});
    virtual ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return childPid; }
    // Waits up to `seconds` for the exit; returns the exit status, or -1
    // (after killing the process) on time-out, or 128 + signal.
    int wait(double seconds = 10.0);
    bool finished();
    std::string out() const;
    std::string err() const;

    static constexpr const char *unset = "\x01unset";

private:
    std::vector<std::string> command;
    pid_t childPid = -1;
    int status = -1;
    std::string outPath;
    std::string errPath;
    std::string dir;
};

// Waits for an exited child (already known by pid) and returns its status,
// or -1 after `seconds` (the process is then left alone).
int waitForExit(pid_t pid, double seconds);
// Children of this process (direct or adopted) whose command line contains
// every one of `words`.
std::vector<pid_t> findChildren(const std::vector<std::string> &words);
// Whether the process sleeps in select or pselect without a time-out, which
// the daemon does only while it waits for triggers with no menu shown.
bool sleepsWithoutTimeout(pid_t pid);
// Whether it sleeps there with a time-out: a timer of its loop is armed.
bool sleepsWithTimeout(pid_t pid);

// The children of a process, ended or not.
std::vector<pid_t> childrenOf(pid_t parent);
// Whether a timerfd of the process is armed.
bool hasArmedTimer(pid_t pid);

// The resident set of a process in KiB, -1 when it is gone.
long residentKiB(pid_t pid);
// A file under /proc read whole; "" when the process is gone.
std::string readProcessFile(const std::string &path);
// The state letter and the parent of a process; false when it is gone.
bool processStatus(pid_t pid, char &state, pid_t &parent);
// Decodes a waitpid status: exit code, or 128 + signal number.
int decodeStatus(int status);

}  // namespace RondureTest
