// Forking and executing launched programs, and their startup sequences.
#include "launch/Launcher.h"

#define SN_API_NOT_YET_FROZEN 1
#include <libsn/sn-launcher.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern char **environ;

namespace Rondure {

namespace {

// Every launcher alive, for collectAll; the daemon is single-threaded.
std::vector<Launcher *> &launchers() {
    static std::vector<Launcher *> all;
    return all;
}

// Errors of libsn's requests (a window of its messages) are left to the
// process's handler.
void trapNothing(SnDisplay *, Display *) {}

// Descriptors of the daemon (X connection, instance channel, signal pipe)
// must not live on in the programs it starts.
void closeDescriptorsFromThree() {
    if (close_range(3, ~0u, 0) == 0)
        return;
    long last = sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (last > 0 ? last : 1024); ++fd)
        close(int(fd));
}

// A signal the daemon ignores would stay ignored across exec; one it
// handles returns to the default there anyway.
void defaultSignals() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number = 1; number < NSIG; ++number)
        if (number != SIGKILL && number != SIGSTOP)
            sigaction(number, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

Launcher::Launcher(Display *display_) : display(display_) {
    if (display)
        notification = sn_display_new(display, trapNothing, trapNothing);
    launchers().push_back(this);
}

Launcher::~Launcher() {
    for (Sequence &sequence : sequences)
        end(sequence);
    sequences.clear();
    if (display)
        XFlush(display);
    if (notification)
        sn_display_unref(notification);
    auto &all = launchers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::string Launcher::programOf(const std::string &command) {
    const size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "";
    std::string word = command.substr(start, command.find_first_of(" \t;&|<>()", start) - start);
    const size_t slash = word.rfind('/');
    return slash == std::string::npos ? word : word.substr(slash + 1);
}

pid_t Launcher::start(const LaunchRequest &launch) {
    collect();
    // Everything the child needs is prepared before fork: after it only
    // calls that are safe in a child of a process with threads.
    const char *variable = getenv("SHELL");
    const std::string shell = variable ? variable : "/bin/sh";
    static const char idName[] = "DESKTOP_STARTUP_ID=";
    std::vector<std::string> ownEnvironment;
    for (char **entry = environ; entry && *entry; ++entry)
        if (strncmp(*entry, idName, sizeof idName - 1) != 0)
            ownEnvironment.emplace_back(*entry);

    SnLauncherContext *context = nullptr;
    if (notification && launch.notice != StartupNotice::Off) {
        context = sn_launcher_context_new(notification, DefaultScreen(display));
        const std::string program = programOf(launch.command);
        const std::string name = launch.name.empty() ? program : launch.name;
        if (!name.empty()) {
            sn_launcher_context_set_name(context, name.c_str());
            sn_launcher_context_set_description(context, ("Starting " + name).c_str());
        }
        if (!program.empty())
            sn_launcher_context_set_binary_name(context, program.c_str());
        if (!launch.iconName.empty())
            sn_launcher_context_set_icon_name(context, launch.iconName.c_str());
        if (!launch.wmClass.empty())
            sn_launcher_context_set_wmclass(context, launch.wmClass.c_str());
        sn_launcher_context_initiate(context, "rondure", program.empty() ? "command" : program.c_str(),
                                     launch.time);
        ownEnvironment.push_back(idName + std::string(sn_launcher_context_get_startup_id(context)));
        // The window manager must know the sequence before the window maps.
        XFlush(display);
    }
    std::vector<char *> environment;
    for (std::string &entry : ownEnvironment)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    const char *arguments[] = {shell.c_str(), "-c", launch.command.c_str(), nullptr};

    pid_t pid = fork();
    if (pid < 0) {
        fprintf(stderr, "fork failed: %s\n", strerror(errno));
        if (context) {
            Sequence failed{context, -1, true, std::chrono::steady_clock::now()};
            end(failed);
            XFlush(display);
        }
        return -1;
    }
    if (pid > 0) {
        if (context)
            sequences.push_back({context, pid, launch.notice == StartupNotice::UntilExit,
                                 std::chrono::steady_clock::now()});
        return pid;
    }

    closeDescriptorsFromThree();
    defaultSignals();
    setsid();
    execve(shell.c_str(), const_cast<char *const *>(arguments), environment.data());
    static const char message[] = "exec failed\n";
    ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    (void)written;
    // Never unwind into the daemon's state: it shares the X connection.
    _exit(255);
}

void Launcher::end(Sequence &sequence) {
    sn_launcher_context_complete(sequence.context);
    sn_launcher_context_unref(sequence.context);
    sequence.context = nullptr;
}

void Launcher::collect() {
    if (sequences.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    bool ended = false;
    for (Sequence &sequence : sequences) {
        // The daemon reaps its children at once: a pid that is gone ended.
        const bool exited = sequence.untilExit && kill(sequence.pid, 0) != 0 && errno == ESRCH;
        if (exited || now - sequence.started >= timeout) {
            end(sequence);
            ended = true;
        }
    }
    if (!ended)
        return;
    sequences.erase(std::remove_if(sequences.begin(), sequences.end(),
                                   [](const Sequence &s) { return s.context == nullptr; }),
                    sequences.end());
    XFlush(display);
}

void Launcher::collectAll() {
    for (Launcher *launcher : launchers())
        launcher->collect();
}

std::vector<std::string> Launcher::openSequences() const {
    std::vector<std::string> ids;
    for (const Sequence &sequence : sequences)
        ids.push_back(sn_launcher_context_get_startup_id(sequence.context));
    return ids;
}

}  // namespace Rondure
