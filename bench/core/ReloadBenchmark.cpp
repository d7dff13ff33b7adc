// The daemon's reload and its wait, measured from outside: save of the example
// configuration to the new grabs, and system calls while nothing happens.
#include <benchmark/benchmark.h>

#include "Median.h"

#include "ChildProcess.h"
#include "Grabs.h"
#include "TempDir.h"
#include "XServer.h"

#include "../../tests/e2e/Daemon.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace RondureTest;
using Bench::median;
using Clock = std::chrono::steady_clock;

namespace {

// The example configuration with one more trigger, which tells the reloads
// apart.
std::string example(const char *key) {
    return readFile(RONDURE_SOURCE_DIR "/examples/rondurerc") + "trigger key " + key + "\n";
}

// Whether another client holds a grab on the key; only while the daemon
// waits, or the probe could take the key from under it.
bool keyTaken(Display *display, const char *key) { return !keyGrabFree(display, key, 0); }

bool awaitDestroy(Display *display) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == DestroyNotify)
                return true;
        }
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        poll(&descriptor, 1, 100);
    }
    return false;
}

// A save as editors make it (a new file renamed over the old one) to: the
// old menu window destroyed, which goes out with the new grabs; and the
// daemon back in its wait, by when the server has the grabs.
void BM_ReloadExample(benchmark::State &state) {
    XServer server;
    TempDir dir;
    Daemon daemon(server, dir, example("F11"));
    Display *display = XOpenDisplay(server.name().c_str());
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    const std::string rc = daemon.configurationPath();
    const std::string temporary = rc + ".new";
    std::vector<double> toDestroy, toWait;
    int n = 0;
    for (auto _ : state) {
        const char *key = ++n % 2 ? "F12" : "F11";
        {
            std::ofstream out(temporary);
            out << example(key);
        }
        auto start = Clock::now();
        rename(temporary.c_str(), rc.c_str());
        bool destroyed = awaitDestroy(display);
        auto destroyedAt = Clock::now();
        while (destroyed && !sleepsWithoutTimeout(daemon.pid())) {
        }
        auto waiting = Clock::now();
        if (!destroyed || !keyTaken(display, key)) {
            state.SkipWithError("the reload did not take the new trigger");
            break;
        }
        toDestroy.push_back(std::chrono::duration<double>(destroyedAt - start).count());
        toWait.push_back(std::chrono::duration<double>(waiting - start).count());
        state.SetIterationTime(toWait.back());
    }
    state.counters["median_to_old_window_gone_us"] = benchmark::Counter(median(toDestroy) * 1e6);
    state.counters["median_to_new_grabs_us"] = benchmark::Counter(median(toWait) * 1e6);
    XCloseDisplay(display);
    daemon.stop();
}

// strace -c over ten seconds of the waiting daemon; the calls of its total
// line, 0 when it saw none. The dummy Xorg has RandR monitors to watch.
void BM_SystemCallsWhileWaiting(benchmark::State &state) {
    std::unique_ptr<XServer> server;
    XServerOptions options;
    options.kind = XServerKind::XorgDummy;
    try {
        server = std::make_unique<XServer>(options);
        state.SetLabel("dummy Xorg");
    } catch (const XServerUnavailable &) {
        server = std::make_unique<XServer>();
        state.SetLabel("Xvfb");
    }
    TempDir dir, elsewhere;
    Daemon daemon(*server, dir, example("F11"));
    // Not beside the configuration: a file written in its directory wakes
    // the daemon, which reads the watch to see that it is none of its own.
    const std::string report = elsewhere.file("strace");
    for (auto _ : state) {
        const long calls = daemon.systemCallsDuring(10, report);
        if (calls < 0) {
            state.SkipWithError("strace is not installed");
            break;
        }
        state.counters["system_calls"] = benchmark::Counter(double(calls));
    }
    daemon.stop();
}

}  // namespace

BENCHMARK(BM_ReloadExample)->UseManualTime()->Iterations(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemCallsWhileWaiting)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
