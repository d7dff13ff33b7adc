// Configuring and starting rondure and Gnome-Pie for the side-by-side runs.
#include "Contenders.h"

#include <X11/Xutil.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Wait.h"

#include "../../tests/e2e/Daemon.h"
#include "../window/DesktopScenario.h"

namespace RondurePeer {

using RondureTest::waitFor;

// The same three keys go into the rondure configuration and the pies file, so one key press opens
// matching menus in either program. The floor client takes only the default key.
const char *const defaultMenuKey = "F12";
const char *const windowListKey = "F11";
const char *const launchersKey = "F10";

namespace {

// Under the Papirus names both programs draw the same files of the theme
// (null would give rondure 48-pixel PNGs of its own instead).
const char *const rondurePapirusIcons = "icon-theme Papirus\n";

// Creates every level of the path in turn. The search starts at index 1, so the leading slash
// yields no empty name: "/a/b" makes "/a", then "/a/b". mkdir results are ignored, which lets
// existing directories pass; any other failure shows only when something is written there.
void makeDirectories(const std::string &path) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        // On the last round slash is npos, so substr returns the whole path; the check for the end
        // must therefore come after this call.
        mkdir(path.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
}

// Adding one to the index keeps the first icon from being black: index 0 gives 0xff0b1d2f and
// index 1 gives 0xff163a5e. The top byte is forced to 0xff, so the icons are opaque whatever the
// product.
uint32_t launcherColour(size_t index) { return 0xff000000u | uint32_t(0x0b1d2fu * (index + 1)); }

// A colour depends only on the position in the list, so both programs get identical pictures for
// the same launchers.
void writeIcons(const std::string &dir, const std::vector<std::string> &names) {
    makeDirectories(dir);
    for (size_t i = 0; i < names.size(); ++i)
        RondureTest::writeIcon(dir + "/" + names[i] + ".png", 48, launcherColour(i));
}

// Escapes text for an attribute in double quotes; a single quote passes unchanged. The input is
// read once, character by character, so the ampersand of an inserted entity is not escaped again:
// a&b becomes a&amp;b.
std::string xmlAttribute(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Runs the daemon through its test wrapper. The menu is recognised by the window id that the
// wrapper reports, so the display arguments go unused.
class Rondure : public Contender {
public:
    Rondure(const RondureTest::XServer &server, const Home &home, const MenuContent &content) {
        std::string icons;
        if (content.papirus && rondurePapirusIcons) {
            icons = rondurePapirusIcons;
        } else {
            std::string dir = home.path() + "/rondure-icons";
            writeIcons(dir, content.launchers);
            icons = "path " + dir + "\n";
        }
        // Whichever way the icons were chosen, their line comes first, followed by the key
        // bindings and then the menus that these bindings name.
        std::string configuration = icons + "trigger key " + defaultMenuKey + "\n" +
                                    "trigger menu windows key " + windowListKey + "\n" +
                                    "trigger menu launchers key " + launchersKey + "\n" +
                                    "key Escape Disappear\n";
        std::string launchers;
        for (const auto &name : content.launchers)
            launchers += "icon " + name + " true\n";
        // The three menus mirror those of piesFile: launchers with windows, windows alone,
        // launchers alone. A change to one side needs the same change on the other, or the runs no
        // longer compare like with like.
        configuration += "menu\n" + launchers + "*\nend\nmenu windows\n**\nend\n" +
                         "menu launchers\n" + launchers + "end\n";
        daemon = std::make_unique<RondureTest::Daemon>(server, home.directory(), configuration,
                                                       home.environment());
    }
    ~Rondure() override { daemon->stop(); }

    std::string name() const override { return "rondure"; }
    pid_t pid() const override { return daemon->pid(); }
    bool isMenu(Display *, Window window) const override { return window == daemon->menuWindow(); }
    Window lastingMenu() const override { return daemon->menuWindow(); }
    bool waitClosed(Display *, Window, double seconds) override {
        return daemon->waitClosed(seconds);
    }

private:
    std::unique_ptr<RondureTest::Daemon> daemon;
};


// Forks and execs with the given environment; the child dies with us.
pid_t spawn(const std::vector<std::string> &args, const std::map<std::string, std::string> &environment,
            const std::string &log) {
    // A valid pid proves only that the fork worked. If the exec fails, the child exits with 127,
    // and the caller must notice that by other means.
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + strerror(errno));
    if (pid == 0) {
        // The setting survives execv, so it covers the started program and not just this
        // short-lived copy of the parent.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int in = open("/dev/null", O_RDONLY);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // Descriptors inherited from the parent, such as its X connection, would otherwise stay
        // open in the program. The loop also closes the originals of in and out, which are no
        // longer needed after dup2.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        // These are changes on top of the inherited environment. The unset marker removes a
        // variable, which an empty value would not do.
        for (const auto &[name, value] : environment) {
            if (value == RondureTest::ChildProcess::unset)
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        // execv finds the end of the arguments by this null pointer. It does no PATH search
        // either, so the first argument has to be a usable path, as gnomePieBinary returns.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed a second time.
        _exit(127);
    }
    return pid;
}

// One pie with the twelve launchers and the open windows (the group that
// lists them is its counterpart of "*"), one with the open windows alone
// (that of "**"), one with the launchers alone.
std::string piesFile(const MenuContent &content) {
    std::string launchers, windows = "  <group type=\"window_list\" current_workspace_only=\"false\"/>\n";
    // The name serves as both label and icon name, hence the escaping in both places. The command
    // is "true", so choosing a slice starts nothing that would disturb a measurement.
    for (const auto &name : content.launchers)
        launchers += "  <slice type=\"app\" name=\"" + xmlAttribute(name) + "\" icon=\"" +
                     xmlAttribute(name) + "\" command=\"true\" quickAction=\"false\"/>\n";
    // Each pie borrows the first launcher's icon, so the launcher list must not be empty, even for
    // the pie with windows alone.
    auto pie = [&](const char *name, int id, const char *key, const std::string &body) {
        return std::string(" <pie name=\"") + name + "\" id=\"" + std::to_string(id) + "\" icon=\"" +
               xmlAttribute(content.launchers.front()) + "\" hotkey=\"" + key + "\">\n" + body +
               " </pie>\n";
    };
    return "<?xml version=\"1.0\"?>\n<pies>\n" + pie("Default", 101, defaultMenuKey, launchers + windows) +
           pie("Windows", 102, windowListKey, windows) +
           pie("Launchers", 103, launchersKey, launchers) + "</pies>\n";
}

// Works in a fixed order: find the binary, write the configuration and icons into the private
// home, then spawn, so that the program finds its files when it starts. The child belongs to this
// object, which stops it on destruction.
class GnomePie : public Contender {
public:
    GnomePie(const RondureTest::XServer &, const Home &home, const MenuContent &content) {
        std::string binary = gnomePieBinary();
        if (binary.empty())
            throw std::runtime_error("gnome-pie is not installed");
        std::string config = home.configHome() + "/gnome-pie";
        makeDirectories(config);
        RondureTest::writeFile(config + "/pies.conf", piesFile(content));
        // As written on a first start, but without the tray indicator, which
        // would look for a session bus.
        RondureTest::writeFile(config + "/gnome-pie.conf",
            "<?xml version=\"1.0\"?>\n<settings theme=\"Adwaita\" refresh_rate=\"60\" "
            "global_scale=\"1\" activation_range=\"200\" max_visible_slices=\"24\" "
            "show_indicator=\"false\" show_captions=\"false\" search_by_string=\"true\" "
            "showed_news=\"0\"/>\n");
        if (content.papirus) {
            makeDirectories(home.configHome() + "/gtk-3.0");
            RondureTest::writeFile(home.configHome() + "/gtk-3.0/settings.ini",
                                   "[Settings]\ngtk-icon-theme-name=Papirus\n");
        } else {
            // hicolor is the theme that icon lookup falls back on, so the written pictures are
            // found by name without choosing a theme. The directory's 48x48 matches the size that
            // writeIcons uses.
            writeIcons(home.dataHome() + "/icons/hicolor/48x48/apps", content.launchers);
        }
        log = home.path() + "/gnome-pie.out";
        processId = spawn({binary}, home.environment(), log);
        // It says this when it is set up; it binds its keys a little later,
        // which the first opening waits for (see Observer::warmUp). A probe
        // grab here could take a key from under it, and it does not retry.
        // Its own log, unlike its buffered standard output, is written at once.
        std::string ownLog = config + "/gnome-pie.log";
        bool started = waitFor([&] {
            return RondureTest::readFile(ownLog).find("Started happily") != std::string::npos;
        }, 20.0, 10000);
        if (!started) {
            // The destructor does not run when a constructor throws, so the child has to be
            // stopped here.
            stop();
            throw std::runtime_error("gnome-pie did not start: " + RondureTest::readFile(ownLog));
        }
    }
    ~GnomePie() override { stop(); }

    std::string name() const override { return "gnome-pie"; }
    pid_t pid() const override { return processId; }
    // Each opening maps a new managed window of class gnome-pie-ID.
    bool isMenu(Display *display, Window window) const override {
        XClassHint hint{};
        if (!XGetClassHint(display, window, &hint))
            return false;
        // The name must match exactly, the class only in its first ten characters: "gnome-pie-101"
        // passes, while a plain "gnome-pie" does not. The comparison has to precede the XFree
        // calls below, as Xlib allocated both strings for the caller.
        bool menu = hint.res_name && hint.res_class && std::strcmp(hint.res_name, "gnome-pie") == 0 &&
                    std::strncmp(hint.res_class, "gnome-pie-", 10) == 0;
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        return menu;
    }
    // The window is destroyed on closing; then the program sleeps again.
    bool waitClosed(Display *display, Window menu, double seconds) override {
        return waitFor([&] {
            XWindowAttributes attributes;
            bool gone = !XGetWindowAttributes(display, menu, &attributes) ||
                        attributes.map_state != IsViewable;
            char state;
            pid_t parent;
            // The process state is read only once the window has gone, and state is looked at only
            // after processStatus has filled it. Waiting for 'S' keeps work done after closing out
            // of the next measurement.
            return gone && RondureTest::processStatus(processId, state, parent) && state == 'S';
        }, seconds);
    }

private:
    void stop() {
        // Makes a second call harmless. It also matters that -1 never reaches kill, where it would
        // signal every process the user may signal.
        if (processId <= 0)
            return;
        kill(processId, SIGTERM);
        if (RondureTest::waitForExit(processId, 5) < 0) {
            kill(processId, SIGKILL);
            // Collects the exit status, so that the killed child does not remain as a zombie.
            waitpid(processId, nullptr, 0);
        }
        processId = -1;
    }

    pid_t processId = -1;
    std::string log;
};

// Its window outlives each closing, so one window id identifies the menu for the whole run.
class FloorClient : public Contender {
public:
    FloorClient(const RondureTest::XServer &server, int x, int y, unsigned width, unsigned height)
        : program(FLOOR_CLIENT_BINARY, server.name(), defaultMenuKey, "Escape", x, y, width, height) {}

    std::string name() const override { return "floor"; }
    pid_t pid() const override { return program.pid(); }
    bool isMenu(Display *, Window window) const override { return window == program.window(); }
    Window lastingMenu() const override { return program.window(); }
    bool waitClosed(Display *display, Window menu, double seconds) override {
        return waitFor([&] {
            XWindowAttributes attributes;
            // Here a failed query does not count as closed, unlike in GnomePie: this window is
            // unmapped and kept, not destroyed.
            return XGetWindowAttributes(display, menu, &attributes) &&
                   attributes.map_state == IsUnmapped;
        }, seconds);
    }

private:
    Scenario::FloorProgram program;
};

}  // namespace

MenuContent plainContent() {
    MenuContent content;
    for (int i = 0; i < 12; ++i)
        content.launchers.push_back("app" + std::to_string(i));
    // Each window instance bears a launcher's name, so no window is without a launcher of its own.
    content.windowInstances = content.launchers;
    return content;
}

MenuContent papirusContent() {
    MenuContent content;
    content.papirus = true;
    // In this mode no icon files are written, so these names must exist in the installed theme.
    content.launchers = {"firefox", "utilities-terminal", "thunar", "mousepad", "galculator", "vlc",
                         "gimp", "inkscape", "libreoffice-writer", "evince", "geany", "xcalc"};
    content.windowInstances = content.launchers;
    // Eight instances without a launcher, which brings the list to twenty.
    for (const char *more : {"xterm", "xclock", "htop", "gedit", "system-file-manager",
                             "accessories-text-editor", "firefox-esr", "org.xfce.mousepad"})
        content.windowInstances.push_back(more);
    return content;
}

Home::Home() {
    // The private mode matters most for the runtime directory, which the XDG rules want accessible
    // to its owner alone.
    for (const char *sub : {"/config", "/data", "/cache", "/runtime", "/config-dirs"})
        mkdir((path() + sub).c_str(), 0700);
    // Points every per-user path into this home, so that the user's own settings and caches
    // neither affect a run nor are changed by it. The entries marked unset at the end drop session
    // variables that could alter how a toolkit behaves.
    variables = {
        {"HOME", path()},
        {"XDG_CONFIG_HOME", configHome()},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_CACHE_HOME", path() + "/cache"},
        {"XDG_RUNTIME_DIR", path() + "/runtime"},
        {"XDG_CONFIG_DIRS", path() + "/config-dirs"},
        // Installed data only: themes, icons, MIME types.
        {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
        // A bus address that leads nowhere keeps GLib from starting a bus of
        // its own that would outlive the run.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path() + "/runtime/no-bus"},
        {"GSETTINGS_BACKEND", "memory"},
        {"NO_AT_BRIDGE", "1"},
        {"GDK_BACKEND", "x11"},
        {"WAYLAND_DISPLAY", RondureTest::ChildProcess::unset},
        {"XDG_SESSION_TYPE", RondureTest::ChildProcess::unset},
        {"XDG_CURRENT_DESKTOP", RondureTest::ChildProcess::unset},
        {"GTK_THEME", RondureTest::ChildProcess::unset},
    };
}

std::unique_ptr<Contender> startRondure(const RondureTest::XServer &server, const Home &home,
                                        const MenuContent &content) {
    return std::make_unique<Rondure>(server, home, content);
}

// Throws std::runtime_error when the program is not installed or does not report its start within
// twenty seconds; an empty gnomePieBinary() tells of the first case beforehand.
std::unique_ptr<Contender> startGnomePie(const RondureTest::XServer &server, const Home &home,
                                         const MenuContent &content) {
    return std::make_unique<GnomePie>(server, home, content);
}

std::unique_ptr<Contender> startFloorClient(const RondureTest::XServer &server, int x, int y,
                                            unsigned width, unsigned height) {
    return std::make_unique<FloorClient>(server, x, y, width, height);
}

// Searches PATH in order and returns the first executable match, or an empty string if there is
// none.
std::string gnomePieBinary() {
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t colon = dirs.find(':', start);
        // For the last entry the length is npos, which takes the rest of the string. An empty
        // entry stands for the current directory: "/a::/b" tries /a, then ".", then /b.
        std::string dir = dirs.substr(start, colon == std::string::npos ? colon : colon - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/gnome-pie";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            return "";
        start = colon + 1;
    }
}

}  // namespace RondurePeer
