// The expert triggers measured from outside under openbox: Alt+Tab released
// to the window being active, beside the same switch asked for directly; a
// short click through a button-hold trigger beside the same click without
// the daemon; and the system calls of a daemon with both while it waits.
#include <benchmark/benchmark.h>

#include "wm/WindowManager.h"

#include "Median.h"

#include "ClientWindow.h"
#include "Input.h"
#include "Wait.h"

#include "../../tests/e2e/Daemon.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using namespace RondureTest;
using Bench::median;

namespace {

using Clock = std::chrono::steady_clock;

XServerOptions openboxWithoutKeys() {
    XServerOptions options;
    options.windowManager = true;
    options.windowManagerKeys = false;
    return options;
}

// Waits on `display` for an event that `wanted` accepts; the time it came.
bool awaitEvent(Display *display, const std::function<bool(const XEvent &)> &wanted,
                Clock::time_point &when, double seconds = 5) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (wanted(event)) {
                when = Clock::now();
                return true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        poll(&descriptor, 1, int(left.count()));
    }
}

// Two client windows switched back and forth: with the ring (Alt held, Tab
// tapped, the time taken from Alt's release) or with a direct
// _NET_ACTIVE_WINDOW request as rondurectl's library sends it. Up to the
// root's _NET_ACTIVE_WINDOW naming the target, seen on a connection of its own.
void BM_SwitchToActive(benchmark::State &state) {
    const bool ring = state.range(0) == 0;
    state.SetLabel(ring ? "ring: release of Alt" : "direct _NET_ACTIVE_WINDOW request");
    XServer server(openboxWithoutKeys());
    TempDir dir;
    const std::string icons = dir.path() + "/icons/";
    mkdir(icons.c_str(), 0755);
    std::vector<std::unique_ptr<ClientWindow>> clients;
    for (const char *name : {"first", "second"}) {
        writeIcon(icons + name + ".png", 48, 0xff406080);
        ClientOptions options;
        options.instance = options.title = name;
        clients.push_back(std::make_unique<ClientWindow>(options));
    }
    Daemon daemon(server, dir,
                  "path " + icons + "\ntrigger menu windows key Mod1 Tab\norder recent\n"
                  "release-activates ShowNext\nkey Escape Disappear\nmenu windows\n**\nend\n"
                  "menu\n*\nend\n");
    Display *display = server.display();
    Display *watcher = XOpenDisplay(server.name().c_str());
    XSelectInput(watcher, DefaultRootWindow(watcher), PropertyChangeMask);
    const Atom active = XInternAtom(watcher, "_NET_ACTIVE_WINDOW", False);
    XSync(watcher, False);
    auto isActive = [&](Window target) {
        return [=](const XEvent &event) {
            return event.type == PropertyNotify && event.xproperty.atom == active &&
                   activeWindow(watcher) == target;
        };
    };
    // With two windows the ring's second is the other one, seen active or not.
    for (int i : {0, 1}) {
        Rondure::WindowManager::activateWindow(display, clients[size_t(i)]->id());
        waitFor([&] { return activeWindow(display) == clients[size_t(i)]->id(); });
    }
    XSync(display, False);
    std::vector<double> delays;
    for (auto _ : state) {
        const Window current = activeWindow(display);
        const Window target = current == clients[0]->id() ? clients[1]->id() : clients[0]->id();
        while (XPending(watcher)) {
            XEvent ignored;
            XNextEvent(watcher, &ignored);
        }
        Clock::time_point start, done;
        if (ring) {
            pressKey(display, "Alt_L");
            typeKey(display, "Tab");
            if (!daemon.waitOpened()) {
                state.SkipWithError("the ring did not open");
                break;
            }
            start = Clock::now();
            releaseKey(display, "Alt_L");
        } else {
            start = Clock::now();
            Rondure::WindowManager::activateWindow(display, target);
            XFlush(display);
        }
        if (!awaitEvent(watcher, isActive(target), done)) {
            state.SkipWithError("the target did not become active");
            break;
        }
        const double seconds = std::chrono::duration<double>(done - start).count();
        delays.push_back(seconds);
        state.SetIterationTime(seconds);
        if (ring && !daemon.waitClosed()) {
            state.SkipWithError("the ring did not close");
            break;
        }
    }
    state.counters["median_us"] = median(delays) * 1e6;
    XSync(display, False);
    XCloseDisplay(watcher);
    daemon.stop();
}

// Press and release of button 3 over a client window that records them:
// from the release sent through XTest to the client's ButtonRelease, with a
// button-hold trigger on that button (the click passed on) or no daemon.
void BM_ShortClick(benchmark::State &state) {
    const bool through = state.range(0) == 0;
    state.SetLabel(through ? "through trigger button-hold 3" : "no daemon");
    XServer server(XServerOptions{true});
    TempDir dir;
    ClientOptions options;
    options.width = 400;
    options.height = 300;
    ClientWindow field(options);
    Display *client = field.display();
    XSelectInput(client, field.id(), ButtonPressMask | ButtonReleaseMask);
    XSync(client, False);
    std::unique_ptr<Daemon> daemon;
    if (through)
        daemon = std::make_unique<Daemon>(server, dir, "trigger button-hold 3\nmenu\n*\nend\n");
    Display *display = server.display();
    int x, y;
    Window child;
    XTranslateCoordinates(client, field.id(), DefaultRootWindow(client), 200, 150, &x, &y, &child);
    movePointer(display, x, y);
    std::vector<double> delays;
    long outOfOrder = 0;
    for (auto _ : state) {
        while (XPending(client)) {
            XEvent ignored;
            XNextEvent(client, &ignored);
        }
        pressButton(display, 3);
        const Clock::time_point start = Clock::now();
        releaseButton(display, 3);
        bool pressed = false;
        Clock::time_point done;
        const bool seen = awaitEvent(client, [&](const XEvent &event) {
            if (event.type == ButtonPress)
                pressed = true;
            if (event.type == ButtonRelease && !pressed)
                ++outOfOrder;
            return event.type == ButtonRelease;
        }, done);
        if (!seen) {
            state.SkipWithError("the client saw no release");
            break;
        }
        const double seconds = std::chrono::duration<double>(done - start).count();
        delays.push_back(seconds);
        state.SetIterationTime(seconds);
        // The next click only once the daemon waits again, as a hand would.
        if (daemon)
            waitFor([&] { return daemon->idle(); });
    }
    state.counters["median_us"] = median(delays) * 1e6;
    state.counters["release_before_press"] = double(outOfOrder);
    if (daemon)
        daemon->stop();
}

// strace -c -f over ten seconds of a daemon with both triggers, waiting;
// the calls of strace's total line.
void BM_SystemCallsWhileWaiting(benchmark::State &state) {
    XServer server(openboxWithoutKeys());
    TempDir dir, elsewhere;
    Daemon daemon(server, dir,
                  "trigger menu windows key Mod1 Tab\norder recent\nrelease-activates ShowNext\n"
                  "trigger button-hold 3\nbutton 3 Launch\nmenu windows\n**\nend\nmenu\n*\nend\n");
    // One click and one hold first: the timer must be gone after them.
    clickButton(server.display(), 3);
    pressButton(server.display(), 3);
    daemon.waitOpened();
    releaseButton(server.display(), 3);
    daemon.waitClosed();
    waitFor([&] { return daemon.idle(); });
    const std::string report = elsewhere.file("strace");
    for (auto _ : state) {
        const long calls = daemon.systemCallsDuring(10, report);
        if (calls < 0) {
            state.SkipWithError("strace is not installed");
            break;
        }
        state.counters["system_calls"] = double(calls);
    }
    daemon.stop();
}

}  // namespace

BENCHMARK(BM_SwitchToActive)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortClick)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemCallsWhileWaiting)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
