// Starting programs as a desktop launcher does: through the shell in a new
// session, with nothing of the daemon left in the child, and with startup
// notification so that a window that maps late cannot take the focus from
// one the user has moved to since.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

typedef struct SnDisplay SnDisplay;
typedef struct SnLauncherContext SnLauncherContext;

namespace Rondure {

// How a start announces itself.
enum class StartupNotice {
    // None at all (a desktop entry that says StartupNotify=false).
    Off,
    // A program that takes part (StartupNotify=true, or a StartupWMClass the
    // window manager can match): it ends the sequence when its window maps;
    // the launcher only after Launcher::timeout.
    UntilMapped,
    // A plain command, which may or may not take part: the sequence also
    // ends when the shell ends, so that a command that maps nothing (a
    // rondurectl call) leaves no busy pointer behind.
    UntilExit,
};

struct LaunchRequest {
    std::string command;  // run as $SHELL -c command (default /bin/sh)
    StartupNotice notice = StartupNotice::UntilExit;
    std::string name;     // what a task list may show while it starts
    std::string iconName;
    std::string wmClass;  // StartupWMClass
    // The X time of the user's event that asked for the start: the window
    // manager compares it with the user's later work to decide the focus.
    Time time = CurrentTime;
};

class Launcher {
public:
    // A sequence that is still open after this long is ended by the launcher.
    static constexpr std::chrono::seconds timeout{30};

    // `display` null: programs start without startup notification.
    explicit Launcher(Display *display);
    // Ends the sequences still open.
    virtual ~Launcher();
    Launcher(const Launcher &) = delete;
    Launcher &operator=(const Launcher &) = delete;

    // Forks and runs the command; the child's pid, or -1 when fork failed
    // (the reason is printed on standard error). The child starts with
    // default signal dispositions, an empty signal mask, no descriptor above
    // 2, a session of its own and, with a notice, DESKTOP_STARTUP_ID (never
    // the one the daemon itself was started with).
    pid_t start(const LaunchRequest &request);
    // Ends the sequences whose shell ended (UntilExit) or that are older
    // than the time-out.
    void collect();
    // collect() for every launcher of the process: the daemon calls it when
    // a child ended.
    static void collectAll();
    // Startup ids of the sequences still open, oldest first.
    std::vector<std::string> openSequences() const;

    // The first word of a shell command without its directories: the
    // program a window manager may match a window's class against.
    static std::string programOf(const std::string &command);

private:
    struct Sequence {
        SnLauncherContext *context;
        pid_t pid;
        bool untilExit;
        std::chrono::steady_clock::time_point started;
    };
    void end(Sequence &sequence);

    Display *display;
    SnDisplay *notification = nullptr;
    std::vector<Sequence> sequences;
};

}  // namespace Rondure
