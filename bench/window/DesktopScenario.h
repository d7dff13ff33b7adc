// The desktops and measurements of the daemon benchmarks, apart from the
// daemon itself, so that another pie menu can be measured on the same ones:
// many client windows under openbox, a key that opens a menu, and the
// processor time and wake-ups of a process.
#pragma once

#include "../core/Median.h"
#include "ChildProcess.h"
#include "ClientWindow.h"
#include "Input.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Scenario {

using Clock = std::chrono::steady_clock;

// The launchers' instance names: app0 ... app11.
inline std::string launcherName(int i) { return "app" + std::to_string(i); }
constexpr int launcherCount = 12;

using Bench::median;

// One `open(toMap, toFrame)` of a floor client per iteration, timed by its
// frame; the medians of both go into the counters. False from `open` skips
// the rest.
template <class State, class Open> void timeFloor(State &state, Open open) {
    std::vector<double> toMap, toFrame;
    for (auto _ : state) {
        double map = 0, frame = 0;
        if (!open(map, frame)) {
            state.SkipWithError("no map or no damage of the window");
            break;
        }
        toMap.push_back(map);
        toFrame.push_back(frame);
        state.SetIterationTime(frame);
    }
    state.counters["median_frame_us"] = median(toFrame) * 1e6;
    state.counters["median_map_us"] = median(toMap) * 1e6;
}

// Processor time a process has used, from the scheduler.
inline long cpuNanoseconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/schedstat");
    long running = 0;
    file >> running;
    return running;
}

// Voluntary and involuntary context switches: every wake-up counts.
inline long contextSwitches(pid_t pid) {
    std::istringstream status(RondureTest::readProcessFile("/proc/" + std::to_string(pid) + "/status"));
    long total = 0;
    for (std::string line; std::getline(status, line);)
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

// Waits until a process has used no processor time for `quiet` seconds.
inline bool restsFor(pid_t pid, double quiet, double seconds = 60) {
    long last = -1;
    auto since = Clock::now();
    return RondureTest::waitFor(
        [&] {
            long now = cpuNanoseconds(pid);
            if (now != last) {
                last = now;
                since = Clock::now();
            }
            return std::chrono::duration<double>(Clock::now() - since).count() >= quiet;
        },
        seconds, 10000);
}

inline pid_t windowManagerPid() {
    auto found = RondureTest::findChildren({"openbox"});
    return found.empty() ? -1 : found.front();
}

// Client windows of one connection under openbox: of the launchers' names,
// and one in seven of two names no launcher has.
class ClientWindows {
public:
    explicit ClientWindows(const std::string &displayName)
        : display(XOpenDisplay(displayName.c_str())) {}
    ~ClientWindows() { XCloseDisplay(display); }
    ClientWindows(const ClientWindows &) = delete;
    ClientWindows &operator=(const ClientWindows &) = delete;

    // Grows to `count` windows and waits until openbox lists them all and
    // rests, as a desktop a user opens a menu on.
    bool grow(size_t count) {
        while (windows.size() < count)
            windows.push_back(make(windows.size()));
        XSync(display, False);
        return listed(count);
    }
    // `count` windows made and then destroyed again, each waited for.
    bool comeAndGo(size_t count) {
        const size_t kept = windows.size();
        for (size_t i = 0; i < count; ++i)
            windows.push_back(make(kept + i));
        XSync(display, False);
        if (!listed(kept + count))
            return false;
        for (size_t i = kept; i < windows.size(); ++i)
            XDestroyWindow(display, windows[i]);
        windows.resize(kept);
        XSync(display, False);
        return listed(kept);
    }
    // `count` title changes, spread over the windows.
    void retitle(int count) {
        const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        for (int i = 0; i < count; ++i) {
            std::string title = "title " + std::to_string(serial++);
            XChangeProperty(display, windows[size_t(i) % windows.size()], netName, utf8, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char *>(title.data()),
                            int(title.size()));
        }
        XSync(display, False);
    }
    size_t size() const { return windows.size(); }

private:
    Window make(size_t i) {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 60, 40, 0, 0,
                                       0x606060);
        std::string instance = i % 14 < 12 ? launcherName(int(i % 14)) : "other" + std::to_string(i % 14);
        std::string title = instance + " window " + std::to_string(i);
        std::string classHint = instance + '\0' + "Bench" + '\0';
        XChangeProperty(display, w, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(classHint.data()),
                        int(classHint.size()));
        XStoreName(display, w, title.c_str());
        XChangeProperty(display, w, XInternAtom(display, "_NET_WM_NAME", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(title.data()), int(title.size()));
        // A position of its own spares openbox its smart placement, which
        // grows with the square of the window count.
        XSizeHints hints = {};
        hints.flags = USPosition | USSize;
        hints.x = int(i * 7 % 900);
        hints.y = int(i * 5 % 700);
        hints.width = 60;
        hints.height = 40;
        XSetWMNormalHints(display, w, &hints);
        XMapWindow(display, w);
        return w;
    }
    bool listed(size_t count) {
        return RondureTest::waitFor(
                   [&] { return RondureTest::clientList(display).size() == count; }, 180, 20000) &&
               restsFor(windowManagerPid(), 0.5);
    }

    Display *display;
    std::vector<Window> windows;
    unsigned long serial = 0;
};

// Trigger to screen for one menu window, seen from a client of its own.
class Opening {
public:
    Opening(const std::string &displayName, Window menu_)
        : display(XOpenDisplay(displayName.c_str())), menu(menu_) {
        int error = 0, major = 1, minor = 1;
        XDamageQueryExtension(display, &damageEvent, &error);
        XDamageQueryVersion(display, &major, &minor);
        damage = XDamageCreate(display, menu, XDamageReportNonEmpty);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    }
    ~Opening() {
        XDamageDestroy(display, damage);
        XCloseDisplay(display);
    }
    Opening(const Opening &) = delete;
    Opening &operator=(const Opening &) = delete;

    Display *connection() const { return display; }
    // Presses `key` (XTest) with the pointer at x, y; the seconds to the
    // menu's map and to its first frame. False when either never came.
    bool press(const char *key, int x, int y, double &toMap, double &toFrame) {
        KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        bool seen = time([&] {
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XFlush(display);
        }, toMap, toFrame);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        return seen;
    }
    // The same clock around `act`, which makes the window map and draw.
    bool time(const std::function<void()> &act, double &toMap, double &toFrame) {
        XDamageSubtract(display, damage, None, None);
        XSync(display, True);
        auto start = Clock::now();
        act();
        Clock::time_point mapped, drawn;
        bool seen = awaitEvent(MapNotify, mapped) &&
                    awaitEvent(damageEvent + XDamageNotify, drawn);
        toMap = std::chrono::duration<double>(mapped - start).count();
        toFrame = std::chrono::duration<double>(drawn - start).count();
        return seen;
    }

private:
    // The first event of `type` about the menu window; false after a second.
    bool awaitEvent(int type, Clock::time_point &when) {
        // Long enough for a machine whose every processor is busy.
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                Window about = event.type == MapNotify ? event.xmap.window
                                                       : reinterpret_cast<XAnyEvent &>(event).window;
                if (event.type == type && about == menu) {
                    when = Clock::now();
                    return true;
                }
            }
            pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
            poll(&descriptor, 1, 100);
        }
        return false;
    }

    Display *display;
    Window menu;
    int damageEvent = 0;
    Damage damage = 0;
};

// The floor under any menu, timed from its own map request ("map and put,
// from the map request"): a client that does nothing but map a bare
// override-redirect window of the menu's place and size and put one image
// of that size on it. It pays neither the trigger's delivery nor a wake-up,
// which a menu does: FloorClient is the floor for a trigger's opening. What
// grows here with the number of windows on the desktop is the X server's
// share, and grows for every client.
class BareWindow {
public:
    BareWindow(const std::string &displayName, int x, int y, unsigned width, unsigned height)
        : painter(XOpenDisplay(displayName.c_str())) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixmap = None;
        window = XCreateWindow(painter, DefaultRootWindow(painter), x, y, width, height, 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixmap, &attributes);
        gc = XCreateGC(painter, window, 0, nullptr);
        const int screen = DefaultScreen(painter);
        picture = XCreateImage(painter, DefaultVisual(painter, screen), unsigned(DefaultDepth(painter, screen)),
                               ZPixmap, 0, nullptr, width, height, 32, 0);
        picture->data = static_cast<char *>(calloc(size_t(picture->bytes_per_line), height));
        for (unsigned row = 0; row < height; ++row)
            for (unsigned column = 0; column < width; ++column)
                XPutPixel(picture, int(column), int(row), 0x336699 + row * 4 + column);
        XSync(painter, False);
        clock = std::make_unique<Opening>(displayName, window);
    }
    ~BareWindow() {
        clock.reset();
        XDestroyImage(picture);
        XFreeGC(painter, gc);
        XDestroyWindow(painter, window);
        XCloseDisplay(painter);
    }
    BareWindow(const BareWindow &) = delete;
    BareWindow &operator=(const BareWindow &) = delete;

    // Maps the window and puts the image, then unmaps it; the seconds from
    // the map request to the map and to the first frame. False when either
    // never came.
    bool open(double &toMap, double &toFrame) { return openAfter(0, toMap, toFrame); }
    // The same, woken first by a timer of `wait` milliseconds, as a client
    // that answers a pause: the seconds count from the end of the wait.
    bool openAfter(int wait, double &toMap, double &toFrame) {
        bool seen = clock->time([&] {
            if (wait > 0) {
                const auto due = Clock::now() + std::chrono::milliseconds(wait);
                poll(nullptr, 0, wait);
                while (Clock::now() < due)
                    poll(nullptr, 0, 1);
            }
            XMapWindow(painter, window);
            XPutImage(painter, window, gc, picture, 0, 0, 0, 0, unsigned(picture->width),
                      unsigned(picture->height));
            XFlush(painter);
        }, toMap, toFrame);
        toMap -= wait / 1e3;
        toFrame -= wait / 1e3;
        XUnmapWindow(painter, window);
        XSync(painter, False);
        return seen;
    }

private:
    Display *painter;
    Window window = 0;
    GC gc = nullptr;
    XImage *picture = nullptr;
    std::unique_ptr<Opening> clock;
};

// floor_client (bench/window/FloorClient.cpp) running: a program that waits
// in poll for `key` grabbed on the root, as the daemon waits for its
// trigger, and at its press maps an override-redirect window of the given
// place and size and puts one image of that size at the screen's depth;
// `closer`, another key grabbed there, unmaps it. `shared` puts the image
// through MIT-SHM, as the ring's frame goes.
class FloorProgram {
public:
    FloorProgram(const std::string &binary, const std::string &displayName, const char *key,
                 const char *closer, int x, int y, unsigned width, unsigned height,
                 bool shared = false)
        : process(std::vector<std::string>{binary, key, closer, std::to_string(x), std::to_string(y),
                                           std::to_string(width), std::to_string(height),
                                           shared ? "shared" : "plain"},
                  std::map<std::string, std::string>{{"DISPLAY", displayName}}) {
        RondureTest::waitFor(
            [&] { return process.out().find('\n') != std::string::npos || process.finished(); }, 10.0);
        const std::string said = process.out();
        if (said.compare(0, 6, "ready ") != 0)
            throw std::runtime_error("floor_client did not start: " + process.err());
        shown = Window(std::stoul(said.substr(6), nullptr, 16));
    }
    Window window() const { return shown; }
    pid_t pid() const { return process.pid(); }

private:
    RondureTest::ChildProcess process;
    Window shown = 0;
};

// The floor under an opening by a key, timed as the ring is: a FloorProgram
// from the press of its key to its first frame.
class FloorClient {
public:
    FloorClient(const std::string &binary, const std::string &displayName, const char *key_,
                const char *closer_, int x, int y, unsigned width, unsigned height,
                bool shared = false)
        : key(key_), closer(closer_), display(XOpenDisplay(displayName.c_str())),
          program(binary, displayName, key_, closer_, x, y, width, height, shared),
          clock(displayName, program.window()) {}
    ~FloorClient() { XCloseDisplay(display); }
    FloorClient(const FloorClient &) = delete;
    FloorClient &operator=(const FloorClient &) = delete;

    // Presses the key with the pointer at x, y: the seconds from the press
    // to the map and to the first frame. Then closes it and waits until it
    // is unmapped. False when any of it never came.
    bool open(int x, int y, double &toMap, double &toFrame) {
        const bool seen = clock.press(key, x, y, toMap, toFrame);
        RondureTest::typeKey(display, closer);
        return RondureTest::waitFor([&] {
                   XWindowAttributes attributes;
                   return XGetWindowAttributes(display, program.window(), &attributes) &&
                          attributes.map_state == IsUnmapped;
               }, 5.0, 200) && seen;
    }

private:
    const char *key;
    const char *closer;
    Display *display;
    FloorProgram program;
    Opening clock;
};

}  // namespace Scenario
