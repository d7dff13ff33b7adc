// Starting and stopping the daemon, finding its window, reading the screen.
#include <gtest/gtest.h>

#include "Daemon.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <thread>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

#include "ClientWindow.h"
#include "InstanceSocket.h"
#include "PngFixture.h"
#include "Wait.h"

namespace RondureTest {

void writeIcon(const std::string &path, int size, uint32_t argb) {
    writePng(path, size, size, argb);
}

std::string writeColourIcons(const TempDir &dir, const ColourIcon *icons, size_t count) {
    const std::string directory = dir.path() + "/icons/";
    mkdir(directory.c_str(), 0755);
    // Icons name opaque colours without an alpha byte, so full alpha is put in front: 0x00c000 is
    // written as 0xff00c000.
    for (size_t i = 0; i < count; ++i)
        writeIcon(directory + icons[i].name + ".png", 64, 0xff000000 | icons[i].rgb);
    return directory;
}

namespace {

// A window that has vanished makes XGetWindowAttributes return zero and so counts as no menu. The
// cheap override-redirect test comes first and spares ordinary windows the property request.
bool isMenuWindow(Display *display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || !attributes.override_redirect)
        return false;
    for (const auto &type : atomListProperty(display, window, "_NET_WM_WINDOW_TYPE"))
        if (type == "_NET_WM_WINDOW_TYPE_DOCK")
            return true;
    return false;
}

// The handler that was in force before menuWindows put in its own. It lives at file scope because
// Xlib passes an error handler no data of the caller's.
XErrorHandler outerHandler = nullptr;

// Children listed may be gone by the time they are asked about: frames of
// clients that just ended.
int ignoreGoneWindows(Display *display, XErrorEvent *event) {
    return event->error_code == BadWindow ? 0 : outerHandler(display, event);
}

// Override-redirect children of the root typed as docks.
std::vector<Window> menuWindows(Display *display) {
    std::vector<Window> found;
    // Errors of earlier requests must arrive while the caller's handler is still in force, or a
    // BadWindow among them would be swallowed here.
    XSync(display, False);
    outerHandler = XSetErrorHandler(ignoreGoneWindows);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i)
        if (isMenuWindow(display, children[i]))
            found.push_back(children[i]);
    if (children)
        XFree(children);
    // Brings in the errors of the requests above before the caller's handler returns.
    XSync(display, False);
    XSetErrorHandler(outerHandler);
    return found;
}

}  // namespace

Daemon::Daemon(const XServer &xServer, const TempDir &dir, const std::string &content,
               const std::map<std::string, std::string> &env, const std::string &binary)
    : server(xServer), environment(env) {
    const std::string program = binary.empty() ? RONDURE_BINARY : binary;
    // The window manager may keep dock windows of its own.
    std::vector<Window> before = menuWindows(server.display());
    configuration = dir.write("rondurerc", content);
    socket = instanceSocket(configuration, server.name());
    // emplace leaves a key that is already there alone, so a value the test passed in wins over
    // these defaults.
    environment.emplace("HOME", dir.path());
    // Themes, desktop entries, settings and the icon cache of the test's
    // own, never the machine's or the user's, unless the test gives others.
    environment.emplace("XDG_DATA_HOME", dir.path() + "/.local/share");
    environment.emplace("XDG_DATA_DIRS", dir.path() + "/share");
    environment.emplace("XDG_CONFIG_HOME", dir.path() + "/.config");
    environment.emplace("XDG_CACHE_HOME", dir.path() + "/.cache");
    launcher = std::make_unique<ChildProcess>(
        std::vector<std::string>{program, "-r", configuration}, environment);
    // The launcher is expected to exit with 0 while the daemon lives on as a process of its own,
    // which is then looked up by its arguments. The waitpid calls on it work only because it
    // counts as a child of this process.
    if (launcher->wait(10) != 0)
        throw std::runtime_error("the launcher ended with an error: " + launcher->err());
    std::vector<pid_t> found;
    waitFor([&] {
        found = findChildren({program, configuration});
        return !found.empty();
    });
    // With several matches it would be unclear which process to signal and watch later, so exactly
    // one is accepted.
    if (found.size() != 1)
        throw std::runtime_error("no daemon came up: " + launcher->err());
    daemonPid = found.front();

    Display *display = server.display();
    // A daemon that dies early ends this wait too, so the failure shows at once and not after ten
    // seconds. That is why the window is checked again below even when the wait succeeded.
    bool ready = waitFor([&] {
        for (Window candidate : menuWindows(display))
            if (std::find(before.begin(), before.end(), candidate) == before.end())
                window = candidate;
        return window != 0 || waitpid(daemonPid, nullptr, WNOHANG) == daemonPid;
    }, 10.0);
    if (!ready || !window)
        throw std::runtime_error("the daemon made no menu window: " + launcher->err());
    // waitOpened and mapsNotWaitedFor count the MapNotify events this asks for. The XSync makes
    // sure the server knows of the selection before a test can open a menu.
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);
    // A daemon before this one may have had a window of the same id, whose
    // events wait here still.
    XEvent stale;
    while (XCheckWindowEvent(display, window, StructureNotifyMask, &stale)) {
    }
}

Daemon::~Daemon() {
    // alive() comes first because it reaps a daemon that has already ended and clears its pid, so
    // the signal goes only to one not yet reaped.
    if (daemonPid > 0 && alive()) {
        kill(daemonPid, SIGKILL);
        waitForExit(daemonPid, 5);
    }
}

bool Daemon::alive() {
    if (daemonPid <= 0)
        return false;
    int raw;
    // waitpid gives 0 while the daemon runs. Once it has ended, this call collects it and drops
    // its status, so a later stop() returns -1. Clearing the pid keeps signals from reaching
    // another process that gets the same number.
    if (waitpid(daemonPid, &raw, WNOHANG) == daemonPid) {
        daemonPid = -1;
        return false;
    }
    return true;
}

int Daemon::stop(double seconds) {
    if (!alive())
        return -1;
    kill(daemonPid, SIGTERM);
    int status = waitForExit(daemonPid, seconds);
    // After a time-out the pid is kept, so the destructor can still kill the daemon.
    if (status >= 0)
        daemonPid = -1;
    return status;
}

bool Daemon::mapped() const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(server.display(), window, &attributes) &&
           attributes.map_state == IsViewable;
}

// Maps are counted, not looked up as a state, so a menu that opened and closed before this call is
// still found. After two openings, maps is 2: the first call leaves 1 and the second returns at
// once.
bool Daemon::waitOpened(double seconds) {
    Display *display = server.display();
    bool opened = waitFor([&] {
        XEvent event;
        while (XCheckWindowEvent(display, window, StructureNotifyMask, &event))
            maps += event.type == MapNotify;
        return maps > 0;
    }, seconds);
    if (opened)
        --maps;
    return opened;
}

int Daemon::mapsNotWaitedFor() {
    XEvent event;
    // Fetches the events the server has sent so far without discarding any. The count is only read
    // here, so a later waitOpened can still take these maps.
    XSync(server.display(), False);
    while (XCheckWindowEvent(server.display(), window, StructureNotifyMask, &event))
        maps += event.type == MapNotify;
    return maps;
}

bool Daemon::waitClosed(double seconds) {
    return waitFor([&] { return !mapped() && idle(); }, seconds);
}

bool Daemon::idle() const { return sleepsWithoutTimeout(daemonPid); }

bool Daemon::settled() const {
    // The checks look at the process one after another, not at one moment. The second idle() turns
    // down a daemon that woke up in between and is still busy.
    return idle() && childrenOf(daemonPid).empty() && !hasArmedTimer(daemonPid) && idle();
}

long Daemon::systemCallsDuring(double seconds, const std::string &report) const {
    pid_t tracer = fork();
    if (tracer == 0) {
        execlp("strace", "strace", "-c", "-f", "-o", report.c_str(), "-p", std::to_string(daemonPid).c_str(),
               nullptr);
        // Reached only when strace could not be started. _exit skips the exit handlers and stream
        // buffers copied from the test process.
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // An interrupt makes strace let go of the daemon and write its summary; waiting for it to end
    // means the report is complete before it is read.
    kill(tracer, SIGINT);
    int status = 0;
    waitpid(tracer, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return -1;
    long calls = 0;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        // The call count is the fourth column: "100.00 0.000120 5 24 total" gives 24. A count of
        // errors would stand after it and so does not shift it.
        if (!words.empty() && words.back() == "total" && words.size() >= 4)
            calls = std::stol(words[3]);
    }
    return calls;
}

void Daemon::position(int &x, int &y) const {
    Window child;
    XTranslateCoordinates(server.display(), window, server.root(), 0, 0, &x, &y, &child);
}

int Daemon::show(const std::string &menuName) const {
    // The same configuration path and environment as at the first start lead this one to the
    // running daemon. It uses this build's binary even when the daemon was started from another.
    std::vector<std::string> args{RONDURE_BINARY, "-r", configuration, "-m"};
    if (!menuName.empty())
        args.push_back(menuName);
    ChildProcess second(args, environment);
    int status = second.wait(10);
    reapOthers();
    return status;
}

// The forked halves of earlier second starts end as our zombies.
void Daemon::reapOthers() const {
    DIR *proc = opendir("/proc");
    if (!proc)
        return;
    const pid_t self = getpid();
    while (dirent *entry = readdir(proc)) {
        // Names that are no number, such as "self", become 0 and are passed over. The daemon is
        // left out so that its exit status stays for alive() and stop().
        pid_t pid = pid_t(atoi(entry->d_name));
        if (pid <= 0 || pid == daemonPid)
            continue;
        char state;
        pid_t parent;
        // Only children that have already ended are waited for, so the waitpid without WNOHANG
        // does not block.
        if (processStatus(pid, state, parent) && state == 'Z' && parent == self)
            waitpid(pid, nullptr, 0);
    }
    closedir(proc);
}

void expectHealthyStop(Daemon &daemon, Stderr output) {
    EXPECT_TRUE(daemon.alive()) << daemon.err();
    // Standard error is compared after the stop, so that messages written while shutting down
    // count too.
    EXPECT_EQ(daemon.stop(), 0) << daemon.err();
    if (output == Stderr::empty) {
        EXPECT_EQ(daemon.err(), "");
    }
}

Snapshot steadyRing(Display *display, const Daemon &daemon,
                    const std::function<bool(const Snapshot &)> &ready, int edge) {
    int x, y;
    daemon.position(x, y);
    Snapshot last(display, x, y, edge, edge);
    int agreeing = 0;
    waitFor([&] {
        Snapshot now(display, x, y, edge, edge);
        // Counts agreeing pairs, so 2 means three equal readings: A, B, B, B gives 0, 1, 2. A
        // reading that differs or is not ready starts the count again.
        agreeing = (!ready || ready(now)) && now.pixels == last.pixels ? agreeing + 1 : 0;
        last = now;
        return agreeing >= 2;
    }, 5.0, 30000);
    return last;
}

void screenshotForReview(const XServer &server, const std::string &suffix) {
    const char *pictures = getenv("RONDURE_TEST_SCREENSHOTS");
    if (!pictures)
        return;
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    server.screenshot(std::string(pictures) + "/" + test->name() + suffix + ".png");
}

Snapshot::Snapshot(Display *display, int x, int y, int w, int h)
    : left(x), top(y), width(w), height(h), pixels(size_t(w) * h) {
    // Reading the root takes in whatever is visible there, child windows included. The rectangle
    // must lie within the screen, or the server answers with BadMatch.
    XImage *image =
        XGetImage(display, DefaultRootWindow(display), x, y, w, h, AllPlanes, ZPixmap);
    if (!image)
        throw std::runtime_error("XGetImage of the root failed");
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
            pixels[size_t(row) * w + column] = uint32_t(XGetPixel(image, column, row)) & 0xffffff;
    XDestroyImage(image);
}

bool Snapshot::near(uint32_t pixel, uint32_t rgb, int tolerance) {
    // Compares blue, green and red in turn, as ints so that a difference may be negative. With
    // tolerance 6, 0xf90600 passes for 0xff0000, while 0xf80000 is 7 off in red and fails.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(pixel >> shift & 0xff) - int(rgb >> shift & 0xff)) > tolerance)
            return false;
    return true;
}

int Snapshot::count(uint32_t rgb) const {
    int n = 0;
    for (uint32_t p : pixels)
        n += near(p, rgb);
    return n;
}

// The corners are root coordinates and inclusive: with left 100, a single match in column 3 gives
// x0 = x1 = 103, a box one pixel wide. Without a match the four outputs are left untouched.
bool Snapshot::bounds(uint32_t rgb, int &x0, int &y0, int &x1, int &y1) const {
    bool any = false;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            if (!near(pixels[size_t(row) * width + column], rgb))
                continue;
            int x = left + column, y = top + row;
            if (!any) {
                x0 = x1 = x;
                y0 = y1 = y;
                any = true;
            }
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    return any;
}

Window activeWindow(Display *display) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    Window active = 0;
    // A missing property leaves the result 0. Xlib hands over 32-bit items as an array of longs,
    // even where a long has 64 bits, hence the cast to unsigned long.
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
        data && items == 1)
        active = *reinterpret_cast<unsigned long *>(data);
    if (data)
        XFree(data);
    return active;
}

long wmState(Display *display, Window window) {
    Atom state = XInternAtom(display, "WM_STATE", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    long result = -1;
    // Asking for the type WM_STATE makes a property of another type come back without items, which
    // gives -1 like a missing one. Only the first item, the state, is used.
    if (XGetWindowProperty(display, window, state, 0, 2, False, state, &type, &format, &items,
                           &after, &data) == Success &&
        data && items >= 1)
        result = *reinterpret_cast<long *>(data);
    if (data)
        XFree(data);
    return result;
}

}  // namespace RondureTest
