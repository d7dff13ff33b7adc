// Running the SVG renderer as a bounded child process, and the caches in front of it.
#include "icons/SvgRenderer.h"

#include "icons/svg/RendererOutput.h"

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
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef RONDURE_SVG_INSTALLED
#define RONDURE_SVG_INSTALLED "/usr/local/libexec/rondure/rondure-svg"
#endif
#ifndef RONDURE_SVG_RELATIVE
#define RONDURE_SVG_RELATIVE "../libexec/rondure/rondure-svg"
#endif

namespace Rondure {

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// SIGCHLD stays blocked in this thread while the object lives; see the class comment.
class ChildSignalBlock {
public:
    ChildSignalBlock() {
        sigset_t child;
        sigemptyset(&child);
        sigaddset(&child, SIGCHLD);
        pthread_sigmask(SIG_BLOCK, &child, &previous);
    }
    ~ChildSignalBlock() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    ChildSignalBlock(const ChildSignalBlock &) = delete;
    ChildSignalBlock &operator=(const ChildSignalBlock &) = delete;

private:
    sigset_t previous;
};

// Descriptors closed on every way out.
class Descriptors {
public:
    int fd[6] = {-1, -1, -1, -1, -1, -1};
    ~Descriptors() {
        for (int &d : fd)
            closeOne(d);
    }
    static void closeOne(int &d) {
        if (d >= 0)
            close(d);
        d = -1;
    }
};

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

bool exitedWithoutReaping(pid_t pid) {
    siginfo_t info;
    memset(&info, 0, sizeof info);
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

rlim_t atMost(int resource, rlim_t wanted) {
    struct rlimit current;
    if (getrlimit(resource, &current) == 0 && current.rlim_max != RLIM_INFINITY && current.rlim_max < wanted)
        return current.rlim_max;
    return wanted;
}

// Everything the child needs, prepared before the fork: after it only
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

}  // namespace

SvgRenderer::SvgRenderer() : SvgRenderer(findProgram(), PixelCache::defaultDirectory()) {}

SvgRenderer::SvgRenderer(const std::string &program_, const std::string &cacheDirectory)
    : program(program_), disk(cacheDirectory) {}

SvgRenderer::~SvgRenderer() {
    storeDeferred();
}

void SvgRenderer::storeDeferred() {
    for (const Unsaved &picture : unsaved)
        disk.store(picture.source, picture.size, *picture.picture);
    unsaved.clear();
}

void SvgRenderer::setMemoryBudget(std::size_t bytes) {
    memoryBudget = bytes;
    trimMemory();
}

std::shared_ptr<const ArgbSurface> SvgRenderer::render(const std::string &path, int size) {
    return renderAll({SvgRequest{path, size}})[0];
}

std::shared_ptr<const ArgbSurface> SvgRenderer::findKnown(const SvgRequest &request, const SourceFile &source,
                                                          bool &failed) {
    const auto key = std::make_pair(request.path, request.size);
    failed = false;
    auto found = entries.find(key);
    if (found != entries.end()) {
        if (found->second->source == source) {
            recent.splice(recent.begin(), recent, found->second);
            return found->second->picture;
        }
        memoryUsed -= static_cast<std::size_t>(found->second->picture->getSize());
        recent.erase(found->second);
        entries.erase(found);
    }
    auto failure = failures.find(key);
    if (failure != failures.end()) {
        if (failure->second == source) {
            failed = true;
            return nullptr;
        }
        failures.erase(failure);
    }
    if (std::unique_ptr<ArgbSurface> cached = disk.load(source, request.size))
        return remember(key, source, std::move(cached));
    return nullptr;
}

std::vector<std::shared_ptr<const ArgbSurface>> SvgRenderer::renderAll(const std::vector<SvgRequest> &requests) {
    std::vector<std::shared_ptr<const ArgbSurface>> pictures(requests.size());
    // What the renderer must draw, each once however often it was asked for,
    // and the places of the answer.
    std::map<std::pair<std::string, int>, Job> jobs;
    std::map<std::pair<std::string, int>, std::vector<size_t>> places;
    std::map<std::pair<std::string, int>, size_t> answered;
    for (size_t i = 0; i < requests.size(); ++i) {
        const SvgRequest &request = requests[i];
        const auto key = std::make_pair(request.path, request.size);
        if (request.size < 1 || request.size > maximumSize)
            continue;
        if (jobs.count(key)) {
            places[key].push_back(i);
            continue;
        }
        auto earlier = answered.find(key);
        if (earlier != answered.end()) {
            pictures[i] = pictures[earlier->second];
            continue;
        }
        answered[key] = i;
        SourceFile source;
        if (!SourceFile::describe(request.path, source)) {
            warn(request.path, "it is not a readable file");
            continue;
        }
        bool failed;
        pictures[i] = findKnown(request, source, failed);
        if (pictures[i] || failed)
            continue;
        jobs[key] = Job{request.path, request.size, source, nullptr, nullptr, ""};
        places[key].push_back(i);
    }

    if (!jobs.empty() && access(program.c_str(), X_OK) != 0) {
        // Without a renderer every SVG would fail alike: one warning says so.
        if (!programWarned)
            fprintf(stderr, "cannot run the SVG renderer \"%s\": %s\n", program.c_str(), strerror(errno));
        programWarned = true;
        return pictures;
    }
    std::vector<Job *> waiting;
    for (auto &job : jobs)
        waiting.push_back(&job.second);
    while (!waiting.empty()) {
        const std::vector<Job *> batch(waiting.begin(), waiting.begin() + static_cast<long>(std::min(waiting.size(), batchSize)));
        const std::string trouble = draw(batch);
        std::vector<Job *> next;
        for (Job *job : batch) {
            if (!trouble.empty()) {
                // Not the file's fault: it is tried again next time.
                warn(job->path, trouble);
            } else if (job->picture) {
                std::unique_ptr<ArgbSurface> drawn = std::move(job->picture);
                if (!deferStores)
                    disk.store(job->source, job->size, *drawn);
                job->result = remember(std::make_pair(job->path, job->size), job->source, std::move(drawn));
                if (deferStores)
                    unsaved.push_back(Unsaved{job->source, job->size, job->result});
            } else if (!job->problem.empty()) {
                failures[std::make_pair(job->path, job->size)] = job->source;
                warn(job->path, job->problem);
            } else {
                next.push_back(job);
            }
        }
        next.insert(next.end(), waiting.begin() + static_cast<long>(batch.size()), waiting.end());
        waiting.swap(next);
    }
    for (auto &job : jobs)
        for (size_t i : places[job.first])
            pictures[i] = job.second.result;
    return pictures;
}

std::shared_ptr<const ArgbSurface> SvgRenderer::remember(const std::pair<std::string, int> &key,
                                                         const SourceFile &source,
                                                         std::unique_ptr<ArgbSurface> picture) {
    std::shared_ptr<const ArgbSurface> shared(std::move(picture));
    const std::size_t bytes = static_cast<std::size_t>(shared->getSize());
    if (bytes > memoryBudget)
        return shared;
    recent.push_front(Entry{key, source, shared});
    entries[key] = recent.begin();
    memoryUsed += bytes;
    trimMemory();
    return shared;
}

void SvgRenderer::trimMemory() {
    while (memoryUsed > memoryBudget && !recent.empty()) {
        memoryUsed -= static_cast<std::size_t>(recent.back().picture->getSize());
        entries.erase(recent.back().key);
        recent.pop_back();
    }
}

void SvgRenderer::warn(const std::string &path, const std::string &problem) {
    if (warned.insert(path).second)
        fprintf(stderr, "skipping SVG icon \"%s\": %s\n", path.c_str(), problem.c_str());
}

std::string SvgRenderer::draw(const std::vector<Job *> &jobs) {
    std::vector<std::string> arguments{program};
    for (const Job *job : jobs) {
        arguments.push_back(job->path);
        arguments.push_back(std::to_string(job->size));
    }
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    ChildSignalBlock block;
    Descriptors d;
    int &outRead = d.fd[0], &outWrite = d.fd[1], &errRead = d.fd[2], &errWrite = d.fd[3], &input = d.fd[4],
        &pidfd = d.fd[5];
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::string("cannot make a pipe: ") + strerror(errno);
    outRead = out[0];
    outWrite = out[1];
    if (pipe2(err, O_CLOEXEC) != 0)
        return std::string("cannot make a pipe: ") + strerror(errno);
    errRead = err[0];
    errWrite = err[1];
    input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    for (int i = 0; i < 5; ++i)
        if (!aboveStandard(d.fd[i]))
            return std::string("cannot set up the renderer's input and output: ") + strerror(errno);

    ChildSetup setup;
    setup.program = argv[0];
    setup.argv = argv.data();
    setup.input = input;
    setup.output = outWrite;
    setup.errors = errWrite;
    setup.memory.rlim_cur = setup.memory.rlim_max = atMost(RLIMIT_AS, static_cast<rlim_t>(memoryLimit));
    const rlim_t seconds = static_cast<rlim_t>(processorSeconds) * jobs.size();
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

    const pid_t pid = fork();
    if (pid == 0)
        becomeRenderer(setup);
    if (pid < 0)
        return std::string("cannot start the renderer: ") + strerror(errno);
    ++runs;
    // Also here, so that the group exists whichever of the two runs first.
    setpgid(pid, pid);
    Descriptors::closeOne(outWrite);
    Descriptors::closeOne(errWrite);
    Descriptors::closeOne(input);
    pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

    // The records come in order; each is read straight into its place, so
    // no more than the pictures asked for is ever held.
    std::size_t record = 0;  // the job whose record is being read
    unsigned char header[RendererOutput::headerSize];
    std::unique_ptr<ArgbSurface> picture;  // while its pixels are read
    std::size_t filled = 0;                // of the header, then of the pixels
    std::vector<bool> refused(jobs.size(), false);  // the renderer's own failure records
    std::string errors;
    bool exited = false, timedOut = false, tooLong = false, garbage = false;
    double deadline = now() + timeout;
    while (!tooLong && !garbage && (outRead >= 0 || errRead >= 0 || !exited)) {
        if (!exited && pidfd < 0 && exitedWithoutReaping(pid)) {
            exited = true;
            continue;
        }
        const double left = deadline - now();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[3];
        int count = 0, outIndex = -1, errIndex = -1, exitIndex = -1;
        if (outRead >= 0) {
            outIndex = count;
            fds[count++] = {outRead, POLLIN, 0};
        }
        if (errRead >= 0) {
            errIndex = count;
            fds[count++] = {errRead, POLLIN, 0};
        }
        if (!exited && pidfd >= 0) {
            exitIndex = count;
            fds[count++] = {pidfd, POLLIN, 0};
        }
        int wait = static_cast<int>(std::ceil(left * 1000));
        // Without a pidfd the end is found by looking now and then.
        if (pidfd < 0 && !exited)
            wait = std::min(wait, 5);
        const int ready = poll(fds, static_cast<nfds_t>(count), wait);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        if (outIndex >= 0 && fds[outIndex].revents) {
            unsigned char spare;
            unsigned char *into = &spare;
            std::size_t wanted = 1;  // after the last record: anything is too much
            if (record < jobs.size() && !picture) {
                into = header + filled;
                wanted = sizeof header - filled;
            } else if (picture) {
                into = picture->getData() + filled;
                wanted = static_cast<std::size_t>(picture->getSize()) - filled;
            }
            const ssize_t got = read(outRead, into, wanted);
            if (got == 0 || (got < 0 && errno != EINTR))
                Descriptors::closeOne(outRead);
            if (got > 0 && record == jobs.size()) {
                tooLong = true;
            } else if (got > 0) {
                filled += static_cast<std::size_t>(got);
                if (!picture && filled == sizeof header) {
                    filled = 0;
                    if (RendererOutput::headerMatches(header, jobs[record]->size)) {
                        picture.reset(new ArgbSurface(jobs[record]->size, jobs[record]->size));
                    } else if (RendererOutput::isFailure(header)) {
                        refused[record++] = true;
                        deadline = now() + timeout;
                    } else {
                        garbage = true;
                    }
                } else if (picture && filled == static_cast<std::size_t>(picture->getSize())) {
                    filled = 0;
                    jobs[record++]->picture = std::move(picture);
                    deadline = now() + timeout;
                }
            }
        }
        if (errIndex >= 0 && fds[errIndex].revents) {
            char buffer[1024];
            const ssize_t got = read(errRead, buffer, sizeof buffer);
            if (got > 0 && errors.size() < 16384)
                errors.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || (got < 0 && errno != EINTR))
                Descriptors::closeOne(errRead);
        }
        if (exitIndex >= 0 && fds[exitIndex].revents)
            exited = true;
    }

    // The group goes, whatever it left running. Its leader is not reaped
    // yet, so neither its pid nor the group's id can have been reused.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int status = 0;
    pid_t reaped;
    do
        reaped = waitpid(pid, &status, 0);
    while (reaped < 0 && errno == EINTR);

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
    // Where SIGCHLD is ignored the kernel reaps, and the output alone decides.
    const bool known = reaped == pid;
    if (known && WIFSIGNALED(status))
        for (std::size_t i = record; i < jobs.size(); ++i)
            if (errors.find(RendererOutput::failurePrefix(jobs[i]->path)) != std::string::npos) {
                culprit = i;
                break;
            }
    const int size = jobs[culprit]->size;
    char text[160] = "";
    if (timedOut) {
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
    return "";
}

std::string SvgRenderer::findProgram(const std::string &executable) {
    std::string self = executable;
    if (self.empty()) {
        char buffer[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length > 0)
            self.assign(buffer, static_cast<std::size_t>(length));
    }
    const std::size_t slash = self.rfind('/');
    if (slash != std::string::npos) {
        const std::string directory = self.substr(0, slash);
        for (const std::string &candidate :
             {directory + "/rondure-svg", directory + "/" + RONDURE_SVG_RELATIVE}) {
            struct stat info;
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return RONDURE_SVG_INSTALLED;
}

}  // namespace Rondure
