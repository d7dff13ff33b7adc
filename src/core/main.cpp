// Entry point of the daemon: command line, fork, hand-over to a running instance, signals.
#include "config/Settings.h"
#include "core/Application.h"
#include "core/ConnectionLoss.h"
#include "core/MenuWindow.h"
#include "core/PrintMenu.h"
#include "core/Reload.h"
#include "core/SignalPipe.h"
#include "core/StartReport.h"
#include "core/TriggerChoice.h"
#include "icons/IconSources.h"
#include "menu/MenuStore.h"
#include "window/PieMenuWindow.h"
#include "wm/Monitors.h"
#include "wm/TrackedWindows.h"
#include "wm/WaylandSession.h"
#include "wm/XConnection.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <libgen.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Rondure;

namespace {

volatile sig_atomic_t stopFlag = 0;
volatile sig_atomic_t reloadFlag = 0;

// How long a start waits for the daemon to come up before it ends anyway.
constexpr std::chrono::milliseconds startLimit{2000};

// The pie-menu window behind the loop's seam.
class ShownPieMenu : public MenuWindow {
public:
    explicit ShownPieMenu(Application *app)
        : window(app->display, *app->settings, *app->menus, *app->windows) {
        window.monitors = app->monitors.get();
        window.scale = app->scale.get();
        window.prepareScales();
    }
    bool show(const std::string &menuName, bool openedByKey) override {
        return window.show(menuName, openedByKey);
    }
    bool showUntilRelease(const std::string &menuName, unsigned int key,
                          unsigned int modifiers) override {
        return window.showUntilRelease(menuName, KeyCode(key), modifiers);
    }
    bool showAt(const std::string &menuName, int rootX, int rootY, unsigned int button) override {
        return window.showAt(menuName, rootX, rootY, button);
    }
    bool processEvent(XEvent &event) override { return window.processEvent(event); }
    void update() override { window.update(); }
    void close() override { window.perform(Disappear); }
    bool moving() const override { return window.moving(); }
    void usePointer(const Hotspot &reading) override { window.usePointer(reading); }
    bool preview(const std::string &menuName, MenuItems &copies) override {
        return window.preview(menuName, copies);
    }
    bool typesText(const XEvent &event) override { return window.typesText(event); }
    void picturesArrived() override { window.picturesArrived(); }
    bool deadline(std::chrono::steady_clock::time_point &due) const override {
        return window.strokeDeadline(due);
    }
    bool expire() override { return window.expireStroke(); }

private:
    PieMenuWindow window;
};

void handleSignal(int number) {
    int saved = errno;
    switch (number) {
    case SIGCHLD:
        while (waitpid(-1, nullptr, WNOHANG | WUNTRACED) > 0) {
        }
        // The loop ends the startup sequences of shells that ended.
        SignalPipe::notify();
        break;
    case SIGHUP:
    case SIGINT:
    case SIGTERM:
        stopFlag = 1;
        SignalPipe::notify();
        break;
    case SIGUSR1:
        reloadFlag = 1;
        SignalPipe::notify();
        break;
    default:
        break;
    }
    errno = saved;
}

void installSignalHandler() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // SIGPIPE too: a write to a server that has just gone away must fail, so
    // that Xlib reports the loss; caught rather than ignored, since ignoring
    // would pass on to the programs the menus start.
    for (int number : {SIGCHLD, SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGPIPE})
        sigaction(number, &action, nullptr);
}

std::string programNameOf(const char *path) {
    if (!path || !*path)
        return "rondure";
    std::vector<char> copy(path, path + strlen(path) + 1);
    return basename(copy.data());
}

void printHelp(const std::string &name) {
    std::cout << name << " [hvrm]\n"
              << "\t-h         this help\n"
              << "\t-v         show version\n"
              << "\t-r FILE    path and name of alternative configuration file\n"
              << "\t-m [MENU]  show already running instance\n"
              << "\t-R         reload the configuration of the running instance\n"
              << "\t-c         check the configuration file and exit\n"
              << "\t-p [MENU]  print the menu's items and where their icons come from\n";
}

void printVersion(const std::string &name) {
    std::cout << name << " " RONDURE_VERSION "\n"
              << "Copyright (C) the rondure developers\n"
              << "Written by the rondure authors\n"
              << "with help from its contributors\n"
              << "\n"
              << "The licence terms come with the source of this program.\n"
              << "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Said once per start: under XWayland the triggers mostly stay silent.
// Without a display (null) only the environment tells.
void warnOfWayland(Display *display) {
    if (WaylandSession::detected(display))
        std::cerr << WaylandSession::warning << '\n';
}

// rondure -c: everything a start reads and makes of the file, the window
// included but never mapped; no socket, no grab. The problems a start would
// only warn of fail it too, except those marked as warnings only. Without a
// display, what needs none.
int checkConfiguration(Settings &settings) {
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    warnOfWayland(display.get());
    LoadedConfiguration loaded = loadConfiguration(display.get(), settings.configurationFile,
                                                   std::make_shared<IconSources>(display.get()));
    if (display) {
        QueriedWindows windows(display.get());
        PieMenuWindow window(display.get(), *loaded.settings, *loaded.menus, windows);
        noteAbsentMonitors(*loaded.settings, Monitors(display.get()));
    }
    bool failed = false;
    for (const Settings::Problem &problem : loaded.settings->problems) {
        std::cerr << (problem.warningOnly ? "warning: " : "") << problem.message() << '\n';
        failed = failed || !problem.warningOnly;
    }
    if (!display)
        std::cerr << "cannot open display, so the modifier key names, compositing, the font "
                     "and the menu window were not checked\n";
    if (failed)
        return -1;
    std::cout << "configuration ok\n";
    return 0;
}

// Runs `body`; a failure it throws is printed, and gives -1.
template <typename Body>
int printingFailures(Body body) {
    try {
        return body();
    } catch (const char *message) {
        std::cerr << message << '\n';
    } catch (const std::bad_alloc &) {
        // Unwound, not aborted: the socket file goes with the application.
        std::cerr << "out of memory\n";
    }
    return -1;
}

// The forked half: hands the request to a running daemon, or becomes one.
int becomeDaemon(std::unique_ptr<Settings> ownedSettings, const char *menuName,
                 StartReport &report) {
    // Logging out or a crashed server: a clear word and no socket file left.
    ConnectionLoss::install();
    Application application(ownedSettings.get(), [](Application *app) -> std::unique_ptr<MenuWindow> {
        return std::make_unique<ShownPieMenu>(app);
    });
    application.ownedSettings = std::move(ownedSettings);
    application.reloadFlag = &reloadFlag;
    if (application.forwardToRunningInstance(menuName))
        return 0;
    warnOfWayland(application.display);
    setsid();
    installSignalHandler();
    // A long-running client sees windows of others vanish under its requests.
    Rondure::XErrorHandler::install();
    application.started = [&report] { report.tell(true); };
    return application.run(&stopFlag);
}

int start(int argc, char **argv) {
    // Handed to the application, which frees it at the first reload.
    auto ownedSettings = std::make_unique<Settings>();
    Settings &settings = *ownedSettings;
    bool check = false;
    bool reload = false;
    const std::string programName = programNameOf(argc > 0 ? argv[0] : nullptr);
    const char *menuName = nullptr;
    bool print = false;

    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        // The long spellings that other programs take.
        if (strcmp(argument, "--help") == 0)
            argument = "-h";
        else if (strcmp(argument, "--version") == 0)
            argument = "-v";
        if (argument[0] != '-') {
            std::cerr << "skipping unknown argument \"" << argument << "\"\n";
            continue;
        }
        switch (argument[1]) {
        case 'h':
        case '?':
            printHelp(programName);
            return 0;
        case 'v':
            printVersion(programName);
            return 0;
        case 'r':
            if (i + 1 >= argc)
                throw "missing FILE argument";
            settings.configurationFile = argv[++i];
            break;
        case 'm':
            if (i + 1 < argc && argv[i + 1][0] != '-')
                menuName = argv[++i];
            break;
        case 'c':
            check = true;
            break;
        case 'R':
            reload = true;
            break;
        case 'p':
            print = true;
            if (i + 1 < argc && argv[i + 1][0] != '-')
                menuName = argv[++i];
            break;
        default:
            // A lone "-" has no letter to name.
            std::cerr << "Skipping unknown flag '";
            if (argument[1])
                std::cerr << argument[1];
            std::cerr << "'\n";
            break;
        }
    }

    if (settings.configurationFile.empty()) {
        settings.useDefaultFile(programName);
        // The user's own file or the system-wide one: say which was read.
        if (print || check)
            std::cerr << "configuration file: " << settings.configurationFile << '\n';
    }
    // Printing starts no daemon. A running one prints what it would show,
    // its state and grabs left as they are; without one, a reading of our own.
    if (print) {
        Application application(&settings, nullptr);
        std::string answer;
        if (application.askRunningInstance(std::string("print") + (menuName ? " " : "") +
                                               (menuName ? menuName : "") + "\n",
                                           answer, Application::answerTimeout)) {
            std::cout << answer << std::flush;
            return 0;
        }
        printMenu(settings, menuName ? menuName : "", std::cout);
        return 0;
    }
    if (check)
        return checkConfiguration(settings);
    if (reload) {
        Application application(&settings, nullptr);
        std::string answer;
        if (!application.askRunningInstanceToReload(answer))
            throw "no running instance to reload";
        std::cout << answer;
        return 0;
    }
    StartReport report;
    pid_t child = fork();
    if (child < 0)
        throw "cannot fork";
    // The shell's prompt comes after the child's word: its message of a
    // failed start is out by then.
    if (child > 0)
        return report.awaitChild(startLimit);
    report.becomeChild();
    const int status = printingFailures(
        [&] { return becomeDaemon(std::move(ownedSettings), menuName, report); });
    report.tell(status == 0);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    return printingFailures([&] { return start(argc, argv); });
}
