// Starting the SVG renderer as a bounded child process, reading its records and judging how it ended.
#include "icons/RendererRun.h"

#include "icons/SvgRenderer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Rondure {

namespace {

// A daemon started with a standard descriptor closed would get it back
// from pipe(); the child's dup2 calls need all three ends above 2.
bool aboveStandard(int &fd) {
    if (fd < 0 || fd > 2)
        return fd >= 0;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = moved;
    return fd >= 0;
}

void closeOne(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

rlim_t atMost(int resource, rlim_t wanted) {
    struct rlimit current;
    if (getrlimit(resource, &current) == 0 && current.rlim_max != RLIM_INFINITY && current.rlim_max < wanted)
        return current.rlim_max;
    return wanted;
}

// Everything the child needs, prepared before the clone: after it only
// async-signal-safe calls are made.
struct ChildSetup {
    const char *program;
    char *const *argv;
    int input, output, errors;
    struct rlimit memory, processor, core;
    int highestDescriptor;
    const char *failure;  // written when exec fails
    std::size_t failureLength;
};

[[noreturn]] void becomeRenderer(const ChildSetup &setup) {
    setpgid(0, 0);
    if (dup2(setup.input, 0) < 0 || dup2(setup.output, 1) < 0 || dup2(setup.errors, 2) < 0)
        _exit(127);
    // Descriptors a library opened without close-on-exec must not leak.
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
        for (int fd = 3; fd <= setup.highestDescriptor; ++fd)
            close(fd);
    // AddressSanitizer's shadow memory needs far more address space than
    // any useful limit; sanitized builds go without this one.
#if !defined(__SANITIZE_ADDRESS__)
    setrlimit(RLIMIT_AS, &setup.memory);
#endif
    setrlimit(RLIMIT_CPU, &setup.processor);
    setrlimit(RLIMIT_CORE, &setup.core);
    // Ignored signals stay ignored across exec; the renderer starts afresh.
    struct sigaction standard;
    memset(&standard, 0, sizeof standard);
    standard.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number)
        if (number != SIGKILL && number != SIGSTOP)
            sigaction(number, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(setup.program, setup.argv);
    ssize_t ignored = write(2, setup.failure, setup.failureLength);
    (void)ignored;
    _exit(127);
}

// SIGCHLD stays blocked in a thread while any run started there is alive,
// from before its fork until it is reaped (see the class comment).
thread_local int runsHoldingChildSignal = 0;
thread_local bool childSignalWasBlocked = false;

void holdChildSignal() {
    if (runsHoldingChildSignal++ > 0)
        return;
    sigset_t child, previous;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &child, &previous);
    childSignalWasBlocked = sigismember(&previous, SIGCHLD) == 1;
}

void releaseChildSignal() {
    if (--runsHoldingChildSignal > 0 || childSignalWasBlocked)
        return;
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    pthread_sigmask(SIG_UNBLOCK, &child, nullptr);
}

// The renderer's line about a file, without the start that names it (the
// warning names it already), made safe to print: the text may come from the
// SVG file, so control characters are replaced and the length bounded.
// Else the renderer's first line as it is; "" when it said nothing.
std::string lineAbout(const std::string &errors, const std::string &path) {
    const std::string start = RendererOutput::failurePrefix(path);
    std::string line;
    for (std::size_t at = 0; at < errors.size();) {
        const std::size_t end = std::min(errors.find('\n', at), errors.size());
        if (errors.compare(at, start.size(), start) == 0) {
            line = errors.substr(at + start.size(), end - at - start.size());
            break;
        }
        at = end + 1;
    }
    if (line.empty())
        line = errors.substr(0, errors.find('\n'));
    if (line.size() > 200)
        line = line.substr(0, 200) + "...";
    for (char &c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return line;
}

bool exitedWithoutReaping(pid_t pid) {
    siginfo_t info;
    memset(&info, 0, sizeof info);
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Standard error is kept up to this much; the rest is read and dropped.
constexpr std::size_t errorsKept = 16384;

}  // namespace

double RendererRun::now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

RendererRun::RendererRun(const std::string &program_, std::vector<RendererJob *> jobs_, double timeout_)
    : program(program_), jobs(std::move(jobs_)), timeout(timeout_), refused(jobs.size(), false) {}

RendererRun::~RendererRun() {
    closeAll();
    int status;
    if (!done)
        end(status);
}

pid_t RendererRun::end(int &status) {
    status = 0;
    if (pid <= 0)
        return -1;
    // The group goes, whatever it left running. Its leader is not reaped
    // yet, so neither its pid nor the group's id can have been reused.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    pid_t reaped;
    do
        reaped = waitpid(pid, &status, 0);
    while (reaped < 0 && errno == EINTR);
    pid = -1;
    releaseChildSignal();
    return reaped;
}

void RendererRun::closeAll() {
    closeOne(outRead);
    closeOne(errRead);
    closeOne(pidfd);
}

std::string RendererRun::start() {
    std::vector<std::string> arguments{program};
    for (const RendererJob *job : jobs) {
        arguments.push_back(job->path);
        arguments.push_back(std::to_string(job->size));
    }
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    // The child's ends go when this returns, whichever way.
    int fd[5] = {-1, -1, -1, -1, -1};
    struct Ends {
        int *fd;
        ~Ends() {
            for (int i = 0; i < 5; ++i)
                closeOne(fd[i]);
        }
    } ends{fd};
    int &outWrite = fd[1], &errWrite = fd[3], &input = fd[4];
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::string("cannot make a pipe: ") + strerror(errno);
    fd[0] = out[0];
    outWrite = out[1];
    if (pipe2(err, O_CLOEXEC) != 0)
        return std::string("cannot make a pipe: ") + strerror(errno);
    fd[2] = err[0];
    errWrite = err[1];
    input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    for (int i = 0; i < 5; ++i)
        if (!aboveStandard(fd[i]))
            return std::string("cannot set up the renderer's input and output: ") + strerror(errno);

    ChildSetup setup;
    setup.program = argv[0];
    setup.argv = argv.data();
    setup.input = input;
    setup.output = outWrite;
    setup.errors = errWrite;
    setup.memory.rlim_cur = setup.memory.rlim_max = atMost(RLIMIT_AS, static_cast<rlim_t>(SvgRenderer::memoryLimit));
    const rlim_t seconds = static_cast<rlim_t>(SvgRenderer::processorSeconds) * jobs.size();
    setup.processor.rlim_cur = atMost(RLIMIT_CPU, seconds);
    setup.processor.rlim_max = atMost(RLIMIT_CPU, seconds + 1);
    setup.core.rlim_cur = setup.core.rlim_max = 0;
    const std::string failure = "cannot start the renderer \"" + program + "\"\n";
    setup.failure = failure.c_str();
    setup.failureLength = failure.size();
    struct rlimit files;
    setup.highestDescriptor = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                                  ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 65536))
                                  : 65536;

    holdChildSignal();
    const pid_t child = fork();
    if (child == 0)
        becomeRenderer(setup);
    if (child < 0) {
        const int error = errno;
        releaseChildSignal();
        return std::string("cannot start the renderer: ") + strerror(error);
    }
    pid = child;
    // Also here, so that the group exists whichever of the two runs first.
    setpgid(pid, pid);
    pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    outRead = fd[0];
    errRead = fd[2];
    fd[0] = fd[2] = -1;
    fcntl(outRead, F_SETFL, O_NONBLOCK);
    fcntl(errRead, F_SETFL, O_NONBLOCK);
    lateAt = now() + timeout;
    return "";
}

bool RendererRun::hasEndDescriptor() const {
    return exited || pidfd >= 0;
}

std::vector<int> RendererRun::descriptors() const {
    std::vector<int> open;
    for (int fd : {outRead, errRead, exited ? -1 : pidfd})
        if (fd >= 0)
            open.push_back(fd);
    return open;
}

bool RendererRun::step() {
    if (errRead >= 0) {
        char buffer[4096];
        // A flood is read a bounded amount at a time.
        for (int reads = 0; reads < 16 && errRead >= 0; ++reads) {
            const ssize_t got = read(errRead, buffer, sizeof buffer);
            if (got < 0 && errno == EAGAIN)
                break;
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                closeOne(errRead);
                break;
            }
            if (errors.size() < errorsKept)
                errors.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // The records come in order; each is read straight into its place, so
    // no more than the pictures asked for is ever held.
    for (std::size_t budget = stepBytes; outRead >= 0 && !tooLong && !garbage && budget > 0;) {
        unsigned char spare;
        unsigned char *into = &spare;
        std::size_t wanted = 1;  // after the last record: anything is too much
        if (record < jobs.size() && !picture) {
            into = header + filled;
            wanted = sizeof header - filled;
        } else if (picture) {
            into = picture->getData() + filled;
            wanted = std::min(static_cast<std::size_t>(picture->getSize()) - filled, budget);
        }
        const ssize_t got = read(outRead, into, wanted);
        if (got < 0 && errno == EAGAIN)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            closeOne(outRead);
            break;
        }
        budget -= std::min(budget, static_cast<std::size_t>(got));
        if (record == jobs.size()) {
            tooLong = true;
            break;
        }
        filled += static_cast<std::size_t>(got);
        if (!picture && filled == sizeof header) {
            filled = 0;
            if (RendererOutput::headerMatches(header, jobs[record]->size)) {
                picture.reset(new ArgbSurface(jobs[record]->size, jobs[record]->size));
            } else if (RendererOutput::isFailure(header)) {
                refused[record++] = true;
                lateAt = now() + timeout;
            } else {
                garbage = true;
            }
        } else if (picture && filled == static_cast<std::size_t>(picture->getSize())) {
            filled = 0;
            jobs[record++]->picture = std::move(picture);
            lateAt = now() + timeout;
        }
    }
    if (!exited && pidfd >= 0) {
        pollfd end{pidfd, POLLIN, 0};
        if (poll(&end, 1, 0) > 0) {
            exited = true;
            closeOne(pidfd);
        }
    } else if (!exited && pid > 0 && exitedWithoutReaping(pid)) {
        exited = true;
    }
    return tooLong || garbage || (outRead < 0 && errRead < 0 && exited);
}

void RendererRun::complete() {
    bool late = false;
    while (!step()) {
        const double left = lateAt - now();
        if (left <= 0) {
            late = true;
            break;
        }
        std::vector<pollfd> fds;
        for (int fd : descriptors())
            fds.push_back({fd, POLLIN, 0});
        int wait = static_cast<int>(std::ceil(left * 1000));
        // Without a pidfd the end is found by looking now and then.
        if (!hasEndDescriptor())
            wait = std::min(wait, pollWithoutEnd);
        const int ready = poll(fds.data(), static_cast<nfds_t>(fds.size()), wait);
        if (ready < 0 && errno != EINTR)
            break;
    }
    finish(late);
}

void RendererRun::finish(bool late) {
    if (done)
        return;
    done = true;
    closeAll();
    picture.reset();
    if (pid <= 0)
        return;
    const pid_t child = pid;
    int status;
    const pid_t reaped = end(status);

    // The renderer says why on standard error.
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (refused[i]) {
            const std::string line = lineAbout(errors, jobs[i]->path);
            jobs[i]->problem = line.empty() ? "the renderer could not draw it" : line;
        }
    const bool anyRefused = std::find(refused.begin(), refused.end(), true) != refused.end();

    // Whatever went wrong is blamed on the file being drawn, or on the last
    // one when all came out; the pictures before it stand, and the files
    // after it are left undecided. The renderer draws a few files at once:
    // one of its threads that crashes names its file, which may come later.
    std::size_t culprit = record < jobs.size() ? record : jobs.size() - 1;
    // Should the child have been reaped elsewhere, the output alone decides.
    const bool known = reaped == child;
    if (known && WIFSIGNALED(status))
        for (std::size_t i = record; i < jobs.size(); ++i)
            if (errors.find(RendererOutput::failurePrefix(jobs[i]->path)) != std::string::npos) {
                culprit = i;
                break;
            }
    const int size = jobs[culprit]->size;
    char text[160] = "";
    if (late) {
        snprintf(text, sizeof text, "the renderer took longer than %g s", timeout);
    } else if (tooLong) {
        snprintf(text, sizeof text, "the renderer wrote more than it was asked for");
    } else if (garbage) {
        snprintf(text, sizeof text, "the renderer's output is not a %d x %d picture", size, size);
    } else if (known && WIFSIGNALED(status)) {
        snprintf(text, sizeof text, "the renderer was ended by signal %d (%s)", WTERMSIG(status),
                 strsignal(WTERMSIG(status)));
    } else if (known && WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
               (record < jobs.size() || WEXITSTATUS(status) != 1 || !anyRefused)) {
        // Status 1 belongs with failure records; a run that stopped early
        // or ended otherwise names the culprit, or says how it ended.
        const std::string line = lineAbout(errors, jobs[culprit]->path);
        if (line.empty())
            snprintf(text, sizeof text, "the renderer ended with status %d", WEXITSTATUS(status));
        else
            snprintf(text, sizeof text, "%s", line.c_str());
    } else if (record < jobs.size()) {
        // It stopped early with nothing to say.
        snprintf(text, sizeof text, "the renderer's output is not a %d x %d picture", size, size);
    }
    if (*text) {
        jobs[culprit]->picture.reset();
        jobs[culprit]->problem = text;
    }
}

}  // namespace Rondure
